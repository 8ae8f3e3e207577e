/*
 * Reads and checks the slice index that follows a sliced package's header, and writes the same
 * layout for a writer. The fixed part holds a properties byte, the slice size and the slice count,
 * little-endian, followed by one 32-bit length per slice. Reading turns those lengths into running
 * offsets of each slice's data in the stream.
 */
#include "sliced_package.h"

#include <cstdlib>

namespace {

std::uint32_t U32At(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void PutU32(std::uint32_t value, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads the lengths, a piece at a time, into the slices' offsets; false when one is not there.
bool ReadLengths(PackageBytes& bytes, SliceIndex& index) {
  std::uint8_t piece[256];
  const std::uint64_t lengthsAt = SLICE_INDEX_START + SLICE_INDEX_FIXED_SIZE;
  // Slice 0's data begin right after the length table: with 3 slices, 13 + 9 + 12 = 34.
  index.start[0] = lengthsAt + 4ull * index.sliceCount;
  for (std::uint32_t k = 0; k < index.sliceCount;) {
    // The 256-byte buffer holds 64 lengths, so the table is read 64 lengths at a time, with the
    // last read shorter.
    const std::uint32_t count = index.sliceCount - k < sizeof piece / 4 ? index.sliceCount - k : sizeof piece / 4;
    if (bytes.ReadAt(lengthsAt + 4ull * k, piece, 4ull * count) != 4ull * count) return false;
    // Each start is the sum of every earlier length, added to start[0], in 64 bits.
    for (std::uint32_t i = 0; i < count; ++i, ++k) index.start[k + 1] = index.start[k] + U32At(piece + 4 * i);
  }
  return true;
}

}  // namespace

SliceIndex::~SliceIndex() { std::free(start); }

std::uint32_t SliceCountFor(std::uint64_t totalSize, std::uint32_t sliceSize) {
  // Rounds up: 2.5 MiB at 1 MiB per slice gives 3 slices, and a size of 0 gives 0.
  return static_cast<std::uint32_t>((totalSize + sliceSize - 1) / sliceSize);
}

bool ReadSliceIndex(const PackageHeader& header, PackageBytes& bytes, SliceIndex& index) {
  std::uint8_t fixed[SLICE_INDEX_FIXED_SIZE];
  // DecodedSize returns 32 bits, so the total must fit in them.
  if (!IsSlicedPackage(header) || header.uncompressedSize > UINT32_MAX ||
      bytes.ReadAt(SLICE_INDEX_START, fixed, sizeof fixed) != sizeof fixed) {
    return false;
  }
  index.properties = fixed[0];
  index.sliceSize = U32At(fixed + 1);
  index.sliceCount = U32At(fixed + 5);
  index.totalSize = header.uncompressedSize;
  if (index.properties >= FIRST_UNDEFINED_PROPERTIES || index.sliceSize < MIN_SLICE_SIZE ||
      index.sliceCount != SliceCountFor(index.totalSize, index.sliceSize)) {
    return false;
  }
  // Frees any array left from an earlier read into the same index.
  std::free(index.start);
  index.start = static_cast<std::uint64_t*>(std::malloc(sizeof(std::uint64_t) * (index.sliceCount + 1)));
  // The last slice must end within the stream, and so, lying before it, must every other.
  std::uint8_t last = 0;
  if (index.start != nullptr && ReadLengths(bytes, index) &&
      (index.sliceCount == 0 || bytes.ReadAt(index.start[index.sliceCount] - 1, &last, 1) == 1)) {
    return true;
  }
  std::free(index.start);
  index.start = nullptr;
  return false;
}

std::size_t SliceIndexSize(std::uint32_t sliceCount) { return SLICE_INDEX_FIXED_SIZE + 4 * std::size_t{sliceCount}; }

void SerializeSliceIndex(std::uint8_t properties, std::uint32_t sliceSize, const std::uint32_t* lengths,
                         std::uint32_t sliceCount, std::uint8_t* out) {
  out[0] = properties;
  PutU32(sliceSize, out + 1);
  PutU32(sliceCount, out + 5);
  for (std::uint32_t k = 0; k < sliceCount; ++k) PutU32(lengths[k], out + SLICE_INDEX_FIXED_SIZE + 4 * k);
}
