#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Reads at any offset of a file, or of bytes in memory, so that a large executable's headers and
// resource directory can be read without the rest of it.
class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies `count` bytes at `at` into `out`; false when they do not all lie in the file.
  virtual bool Read(std::uint64_t at, void* out, std::size_t count) const = 0;

  bool U16(std::uint64_t at, std::uint16_t& value) const;
  bool U32(std::uint64_t at, std::uint32_t& value) const;
};

class BytesAccess : public RandomAccess {
 public:
  explicit BytesAccess(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool Read(std::uint64_t at, void* out, std::size_t count) const override;

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// A part of another file, read as a file of its own (an entry of a bundle archive).
class PartAccess : public RandomAccess {
 public:
  PartAccess(const RandomAccess& file, std::uint64_t offset, std::uint64_t size)
      : file_(file), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t at, void* out, std::size_t count) const override {
    return at <= size_ && count <= size_ - at && file_.Read(offset_ + at, out, count);
  }

 private:
  const RandomAccess& file_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

class FileAccess : public RandomAccess {
 public:
  FileAccess() = default;
  ~FileAccess() override;
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;

  // Opens `path` for reading; false when it cannot be opened or its size read.
  bool Open(const std::string& path);
  // Lets the file go (Windows renames nothing over a file that is open).
  void Close();
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t at, void* out, std::size_t count) const override;

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

// Moves `file` to `offset` from its start; false when that fails. Offsets beyond 2 GiB work on
// every platform.
bool SeekTo(std::FILE* file, std::uint64_t offset);

// The size of the open `file`, which is left at its start; false when it cannot be told.
bool SizeOfFile(std::FILE* file, std::uint64_t& size);
