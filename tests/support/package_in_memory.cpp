/*
 * Serves a package vector through the launcher's reading interface and derives its header and
 * slice bounds; the reader keeps a reference, so the vector must outlive it.
 */
#include "package_in_memory.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

std::size_t PackageInMemory::ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) {
  if (at >= bytes_.size()) return 0;
  // Clamped to the bytes left, so a read crossing the end returns fewer: at 10 of 12 bytes, count
  // 8 copies 2.
  const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes_.size() - at));
  std::memcpy(buffer, bytes_.data() + at, got);
  return got;
}

PackageHeader HeaderOf(const std::vector<std::uint8_t>& package) {
  std::uint8_t bytes[PACKAGE_HEADER_SIZE] = {};
  std::copy_n(package.begin(), std::min<std::size_t>(package.size(), PACKAGE_HEADER_SIZE), bytes);
  return ParsePackageHeader(bytes);
}

std::vector<std::uint64_t> SliceStarts(const std::vector<std::uint8_t>& package) {
  PackageInMemory bytes(package);
  SliceIndex index;
  if (!ReadSliceIndex(HeaderOf(package), bytes, index)) return {};
  return std::vector<std::uint64_t>(index.start, index.start + index.sliceCount + 1);
}

}  // namespace testing_support
