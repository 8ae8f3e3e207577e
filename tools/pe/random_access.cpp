/*
 * The little-endian U16 and U32 readers here work over any Read. BytesAccess copies from a byte
 * vector after a bounds check. FileAccess records the file's size when it opens, then seeks to the
 * requested offset before every read, so earlier reads never affect where the next one starts.
 */
#include "random_access.h"

#include <cstring>

bool RandomAccess::U16(std::uint64_t at, std::uint16_t& value) const {
  std::uint8_t b[2];
  if (!Read(at, b, sizeof b)) return false;
  // Least significant byte first: bytes 0x34, 0x12 give 0x1234.
  value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool RandomAccess::U32(std::uint64_t at, std::uint32_t& value) const {
  std::uint8_t b[4];
  if (!Read(at, b, sizeof b)) return false;
  value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  return true;
}

bool BytesAccess::Read(std::uint64_t at, void* out, std::size_t count) const {
  // Testing `at` first and then comparing `count` with the room left keeps `at + count` from
  // overflowing. Reading 0 bytes at the very end succeeds.
  if (at > bytes_.size() || count > bytes_.size() - at) return false;
  // With a count of 0 nothing is copied and `out` is never touched.
  if (count > 0) std::memcpy(out, bytes_.data() + at, count);
  return true;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

FileAccess::~FileAccess() { Close(); }

void FileAccess::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool SizeOfFile(std::FILE* file, std::uint64_t& size) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return false;
  const long long end = _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
#endif
  if (end < 0) return false;
  size = static_cast<std::uint64_t>(end);
  // The size comes from seeking to the end. Seeking back to 0 leaves the file at its start, as
  // SizeOfFile promises.
  return SeekTo(file, 0);
}

bool FileAccess::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  return file_ != nullptr && SizeOfFile(file_, size_);
}

bool FileAccess::Read(std::uint64_t at, void* out, std::size_t count) const {
  // The same overflow-free test as BytesAccess, against the size recorded by Open. After Close, or
  // a failed Open, every read fails.
  if (file_ == nullptr || at > size_ || count > size_ - at) return false;
  return SeekTo(file_, at) && std::fread(out, 1, count, file_) == count;
}
