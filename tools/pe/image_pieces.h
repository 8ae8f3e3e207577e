#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A file's bytes as runs in order: runs held in memory, and runs that are copied from another file
// when the file is written. An executable that carries a package of any size is so written without
// the package ever being in memory.

// `size` bytes of the file `path`, from `offset` on.
struct ExternalData {
  std::string path;
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

struct Piece {
  std::vector<std::uint8_t> bytes;  // when not external
  bool external = false;
  ExternalData source;              // when external

  std::uint64_t Size() const { return external ? source.size : bytes.size(); }
};

class ImagePieces {
 public:
  void Append(const std::uint8_t* bytes, std::size_t count);
  void Append(const std::vector<std::uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
  void AppendZeros(std::size_t count);
  void AppendExternal(const ExternalData& source);
  void AppendAll(const ImagePieces& other);

  std::uint64_t Size() const { return size_; }
  const std::vector<Piece>& List() const { return pieces_; }

 private:
  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
};

// The image checksum as the loader computes it, fed the file's bytes in order: the 16-bit one's
// complement sum of the file with the 4 bytes at `checksumOffset` taken as zero, plus its length.
class PeChecksum {
 public:
  explicit PeChecksum(std::uint64_t checksumOffset) : checksumOffset_(checksumOffset) {}
  void Add(const std::uint8_t* bytes, std::size_t count);
  std::uint32_t Value() const;

 private:
  std::uint64_t checksumOffset_;
  std::uint64_t position_ = 0;
  std::uint64_t sum_ = 0;
};

// Writes the pieces to `file` from its current position, the external runs read from their files
// a chunk at a time, then writes the image checksum over the 4 bytes at `checksumOffset`. Returns
// an empty string, or what went wrong.
std::string WriteImagePieces(const ImagePieces& pieces, std::uint64_t checksumOffset, std::FILE* file);

// The same bytes in memory, checksum included (for images small enough to hold).
std::string FlattenImagePieces(const ImagePieces& pieces, std::uint64_t checksumOffset, std::vector<std::uint8_t>& out);
