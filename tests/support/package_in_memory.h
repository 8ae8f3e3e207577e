#pragma once

// A package held in memory, read as the launcher reads one from its image, and the places of a
// sliced package's slices: for tests and fuzz targets that damage or check single slices.

#include <cstdint>
#include <vector>

#include "lzma_decoder.h"
#include "package_header.h"
#include "sliced_package.h"

namespace testing_support {

// Reads the bytes of `bytes`, which must outlive it; reads past the end give fewer bytes or none.
class PackageInMemory : public PackageBytes {
 public:
  explicit PackageInMemory(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) override;

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// Keeps every byte a decoder hands on.
class CollectedBytes : public ByteSink {
 public:
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    out.insert(out.end(), bytes, bytes + count);
    return true;
  }
  std::vector<std::uint8_t> out;
};

// The header at the start of `package`; a package shorter than a header reads as zeros after its end.
PackageHeader HeaderOf(const std::vector<std::uint8_t>& package);

// Where a sliced package's slices lie: start[k] to start[k + 1] is slice k's data, start[count]
// the end of the last. Empty when `package` has no index that ReadSliceIndex accepts.
std::vector<std::uint64_t> SliceStarts(const std::vector<std::uint8_t>& package);

}  // namespace testing_support
