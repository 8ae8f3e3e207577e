#pragma once

#include <cstddef>
#include <cstdint>

#include "package_header.h"

// A sliced package stream: the bundle archive cut into slices of one size (the last one shorter),
// each compressed as a raw LZMA stream of its own, so that the slices can be decoded side by side.
// Little-endian, like the plain stream:
//
//   0    13   the package header: properties SLICED_PACKAGE_MARK, which no LZMA decoder takes (so a
//             reader that knows only the plain stream fails on it as on a damaged package), the
//             dictionary size of the slices' encoder, and the exact size of the bundle archive
//   13   1    the slices' LZMA properties byte, (pb * 5 + lp) * 9 + lc, below 225
//   14   4    sliceSize: the bytes of the bundle archive in every slice but the last, which holds the
//             rest (1 to sliceSize bytes)
//   18   4    sliceCount: the bundle archive's size divided by sliceSize, rounded up
//   22   4n   the length of each slice's LZMA data, in order
//   ...       the slices' LZMA data, one after another, each ending cleanly at its size (an end
//             marker may follow its last byte)
//   ...  8    the trailer, as the plain stream's: 4 zero bytes, then the number of bytes before it
//
// The slices lie where the lengths put them, so they cannot overlap; a length that is wrong puts
// the next slice's start inside another's data, where it fails to decode.

constexpr std::uint8_t SLICED_PACKAGE_MARK = 0xFF;
constexpr std::size_t SLICE_INDEX_START = PACKAGE_HEADER_SIZE;
constexpr std::size_t SLICE_INDEX_FIXED_SIZE = 9;
// No slice is smaller than this, which bounds the index: 4096 slices at most below 4 GiB.
constexpr std::uint32_t MIN_SLICE_SIZE = std::uint32_t{1} << 20;

// A sliced package's index, read and checked. `start` holds sliceCount + 1 offsets into the package
// stream: slice k's LZMA data are the bytes from start[k] to start[k + 1].
struct SliceIndex {
  std::uint8_t properties = 0;
  std::uint32_t sliceSize = 0;
  std::uint32_t sliceCount = 0;
  std::uint64_t totalSize = 0;  // the bundle archive's
  std::uint64_t* start = nullptr;

  SliceIndex() = default;
  ~SliceIndex();
  SliceIndex(const SliceIndex&) = delete;
  SliceIndex& operator=(const SliceIndex&) = delete;

  // The bytes of the bundle archive in slice `k`.
  std::uint32_t DecodedSize(std::uint32_t k) const {
    return k + 1 < sliceCount ? sliceSize : static_cast<std::uint32_t>(totalSize - std::uint64_t{sliceSize} * k);
  }
};

// Reads the bytes of the package stream from its byte `at`; how many it gave (fewer at the end).
class PackageBytes {
 public:
  virtual std::size_t ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) = 0;

 protected:
  ~PackageBytes() = default;
};

// Whether `header` opens a sliced package.
inline bool IsSlicedPackage(const PackageHeader& header) { return header.properties == SLICED_PACKAGE_MARK; }

// Reads the index that follows `header` and checks it: a size below 4 GiB, slices of at least
// MIN_SLICE_SIZE and as many as the size needs, LZMA properties below 225, every length there, and
// the last slice ending within the stream. The slices' data are looked at only when decoded.
// False, with nothing held, when the index is refused or its memory cannot be had.
bool ReadSliceIndex(const PackageHeader& header, PackageBytes& bytes, SliceIndex& index);

// The index's bytes, for a writer: the fixed part and every length, to follow the header.
std::size_t SliceIndexSize(std::uint32_t sliceCount);
void SerializeSliceIndex(std::uint8_t properties, std::uint32_t sliceSize, const std::uint32_t* lengths,
                         std::uint32_t sliceCount, std::uint8_t* out);

// How many slices `totalSize` bytes make at `sliceSize` each.
std::uint32_t SliceCountFor(std::uint64_t totalSize, std::uint32_t sliceSize);
