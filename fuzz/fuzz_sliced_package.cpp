// A sliced package's index and slices on any bytes, decoded side by side and one after another: both
// give the same outcome and, when complete, the same bytes, exactly the declared size of them. The
// declared size is folded below 4 MiB first: larger bundles only cost time here.
#include <cstdint>
#include <vector>

#include "fuzz_area.h"
#include "package_in_memory.h"
#include "slice_decoder.h"
#include "sliced_package.h"

namespace {

constexpr std::uint64_t SIZE_LIMIT = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < PACKAGE_HEADER_SIZE) return 0;
  std::vector<std::uint8_t> bytes(input, input + size);
  bytes[0] = SLICED_PACKAGE_MARK;
  std::uint64_t declared = 0;
  for (int i = 7; i >= 0; --i) declared = declared << 8 | bytes[5 + i];
  declared %= SIZE_LIMIT + 1;
  for (int i = 0; i < 8; ++i) bytes[5 + i] = static_cast<std::uint8_t>(declared >> (8 * i));

  testing_support::PackageInMemory memory(bytes);
  SliceIndex index;
  if (!ReadSliceIndex(testing_support::HeaderOf(bytes), memory, index)) return 0;
  if (index.start[index.sliceCount] > bytes.size()) FuzzArea::Fail("an index accepted with slices past the stream");

  testing_support::CollectedBytes sideBySide;
  testing_support::CollectedBytes oneAfterAnother;
  const DecodeResult side = DecodeSlices(index, memory, sideBySide, SliceDecoding{3, std::uint64_t{1} << 30});
  const DecodeResult one = DecodeSlices(index, memory, oneAfterAnother, SliceDecoding{1, std::uint64_t{1} << 30});
  if (side.outcome != one.outcome) FuzzArea::Fail("side by side and one after another ended differently");
  if (side.outcome == DecodeOutcome::Complete) {
    if (sideBySide.out != oneAfterAnother.out) FuzzArea::Fail("side by side and one after another gave other bytes");
    if (sideBySide.out.size() != declared) FuzzArea::Fail("complete, but not the declared size");
  }
  return 0;
}
