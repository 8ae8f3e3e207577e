/*
 * Builds an output file as an ordered list of runs: some are held in memory and some name a range
 * of another file. The list is written to a file or flattened into memory in one pass, while
 * PeChecksum sums the same bytes. Consecutive in-memory appends merge into one piece, and external
 * runs stay references until they are written. After the pass, the checksum is placed in its
 * 4-byte field: on disk by seeking back, in memory by indexing.
 */
#include "image_pieces.h"

#include <functional>
#include <memory>

namespace {

// 1 MiB, the buffer size used to copy external runs.
constexpr std::size_t COPY_CHUNK = std::size_t{1} << 20;

// Lets unique_ptr close the FILE on every return path of ForEachChunk.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Hands every byte of the pieces to `sink` in order, a chunk at a time.
std::string ForEachChunk(const ImagePieces& pieces,
                         const std::function<bool(const std::uint8_t*, std::size_t)>& sink) {
  std::vector<std::uint8_t> chunk;
  for (const Piece& piece : pieces.List()) {
    // An in-memory piece goes to the sink in a single call, whatever its size.
    if (!piece.external) {
      if (!sink(piece.bytes.data(), piece.bytes.size())) return "cannot write";
      continue;
    }
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(piece.source.path.c_str(), "rb"));
    if (!in) return "cannot read " + piece.source.path;
    if (piece.source.offset > 0) {
#ifdef _WIN32
      // A 64-bit seek, so offsets past 2 GiB work; it is skipped at offset 0 because the file
      // opens at its start.
      const int sought = _fseeki64(in.get(), static_cast<long long>(piece.source.offset), SEEK_SET);
#else
      const int sought = fseeko(in.get(), static_cast<off_t>(piece.source.offset), SEEK_SET);
#endif
      if (sought != 0) return "cannot read " + piece.source.path;
    }
    chunk.resize(COPY_CHUNK);
    for (std::uint64_t left = piece.source.size; left > 0;) {
      const std::size_t count = left < COPY_CHUNK ? static_cast<std::size_t>(left) : COPY_CHUNK;
      // A short read means the source file holds fewer than offset plus size bytes.
      if (std::fread(chunk.data(), 1, count, in.get()) != count) return piece.source.path + " ended early";
      if (!sink(chunk.data(), count)) return "cannot write";
      left -= count;
    }
  }
  // An empty string signals success; callers test it with empty().
  return {};
}

}  // namespace

void ImagePieces::Append(const std::uint8_t* bytes, std::size_t count) {
  // A new memory piece starts only when there is none or the last one is external, so a series of
  // Append and AppendZeros calls fills one piece.
  if (pieces_.empty() || pieces_.back().external) pieces_.emplace_back();
  pieces_.back().bytes.insert(pieces_.back().bytes.end(), bytes, bytes + count);
  size_ += count;
}

void ImagePieces::AppendZeros(std::size_t count) {
  if (pieces_.empty() || pieces_.back().external) pieces_.emplace_back();
  pieces_.back().bytes.resize(pieces_.back().bytes.size() + count, 0);
  size_ += count;
}

void ImagePieces::AppendExternal(const ExternalData& source) {
  Piece piece;
  piece.external = true;
  piece.source = source;
  pieces_.push_back(std::move(piece));
  // Grows by the declared size; the source file is neither opened nor checked here.
  size_ += source.size;
}

void ImagePieces::AppendAll(const ImagePieces& other) {
  for (const Piece& piece : other.List()) {
    // External runs are copied as references, so their source files must still be readable when
    // this object is written.
    if (piece.external) AppendExternal(piece.source);
    else Append(piece.bytes);
  }
}

void PeChecksum::Add(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, ++position_) {
    // The 4 bytes of the checksum field count as zero, so a file that already holds a checksum
    // sums the same. Example: an offset of 216 masks positions 216 to 219.
    const bool inField = position_ >= checksumOffset_ && position_ - checksumOffset_ < 4;
    const std::uint32_t value = inField ? 0 : bytes[i];
    // An even position is the low byte and an odd position the high byte of a little-endian 16-bit
    // word. After each high byte the carry is folded back: 0xFFFF plus the word 0x0001 gives
    // 0x10000, which folds to 0x0001.
    sum_ += (position_ & 1) ? value << 8 : value;
    if ((position_ & 1) != 0) sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  }
}

std::uint32_t PeChecksum::Value() const {
  std::uint64_t sum = sum_;
  // Two folds, because the first can carry again: 0x1FFFF folds to 0x10000, then to 0x0001.
  // Finally position_, the total byte count, is added.
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + position_);
}

std::string WriteImagePieces(const ImagePieces& pieces, std::uint64_t checksumOffset, std::FILE* file) {
  PeChecksum checksum(checksumOffset);
  std::string error = ForEachChunk(pieces, [&](const std::uint8_t* bytes, std::size_t count) {
    checksum.Add(bytes, count);
    return std::fwrite(bytes, 1, count, file) == count;
  });
  if (!error.empty()) return error;
  const std::uint32_t value = checksum.Value();
  const std::uint8_t field[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  // The field must lie wholly inside the image, and the size must fit a signed offset for the
  // backward seek.
  if (checksumOffset + 4 > pieces.Size() || pieces.Size() > static_cast<std::uint64_t>(INT64_MAX)) return "no checksum field";
#ifdef _WIN32
  // After the writes, the file sits at the end of the image. Stepping back Size minus
  // checksumOffset lands on the field, measured from where writing began.
  const long long back = static_cast<long long>(pieces.Size() - checksumOffset);
  if (_fseeki64(file, -back, SEEK_CUR) != 0) return "cannot write";
#else
  const auto back = static_cast<off_t>(pieces.Size() - checksumOffset);
  if (fseeko(file, -back, SEEK_CUR) != 0) return "cannot write";
#endif
  // The final seek moves to the end of the file.
  if (std::fwrite(field, 1, 4, file) != 4 || std::fseek(file, 0, SEEK_END) != 0) return "cannot write";
  return {};
}

std::string FlattenImagePieces(const ImagePieces& pieces, std::uint64_t checksumOffset, std::vector<std::uint8_t>& out) {
  out.clear();
  // Size() is the sum of all pieces, so one reservation covers every append.
  out.reserve(static_cast<std::size_t>(pieces.Size()));
  PeChecksum checksum(checksumOffset);
  std::string error = ForEachChunk(pieces, [&](const std::uint8_t* bytes, std::size_t count) {
    checksum.Add(bytes, count);
    out.insert(out.end(), bytes, bytes + count);
    return true;
  });
  if (!error.empty()) return error;
  if (checksumOffset + 4 > out.size()) return "no checksum field";
  const std::uint32_t value = checksum.Value();
  // Stored little-endian, low byte first.
  for (int i = 0; i < 4; ++i) out[checksumOffset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return {};
}
