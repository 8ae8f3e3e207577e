// A Zstandard package on any bytes, decoded by its decoder alone and by the unpacking pipeline: both
// give the same outcome and the same bytes, and a complete decode gives exactly the declared size.
// The declared size is folded below 4 MiB first: larger bundles only cost time here.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "decode_package.h"
#include "fuzz_area.h"
#include "package_in_memory.h"
#include "zstd_decoder.h"
#include "zstd_package.h"

namespace {

constexpr std::uint64_t SIZE_LIMIT = 4u << 20;

class Memory : public ByteSource {
 public:
  explicit Memory(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return count;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = PACKAGE_HEADER_SIZE;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  static const FuzzArea area;
  if (size < PACKAGE_HEADER_SIZE) return 0;
  std::vector<std::uint8_t> bytes(input, input + size);
  bytes[0] = ZSTD_PACKAGE_MARK;
  std::uint64_t declared = 0;
  for (int i = 7; i >= 0; --i) declared = declared << 8 | bytes[5 + i];
  declared %= SIZE_LIMIT + 1;
  for (int i = 0; i < 8; ++i) bytes[5 + i] = static_cast<std::uint8_t>(declared >> (8 * i));

  Memory source(bytes);
  testing_support::CollectedBytes alone;
  const DecodeResult result = DecodeZstd(source, declared, alone);
  if (result.outcome == DecodeOutcome::Complete && alone.out.size() != declared) FuzzArea::Fail("complete, but not the declared size");

  area.Write("package.tmp", bytes.data(), bytes.size());
  area.Write("bundle.tmp", bytes.data(), 0);
  DecodePackage(area.File("package.tmp").c_str(), area.File("bundle.tmp").c_str());
  std::ifstream bundle(area.File("bundle.tmp"), std::ios::binary);
  const std::vector<std::uint8_t> piped((std::istreambuf_iterator<char>(bundle)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> expected = result.outcome == DecodeOutcome::Complete ? alone.out : std::vector<std::uint8_t>{};
  if (piped != expected) FuzzArea::Fail("the pipeline and the decoder alone ended differently");
  return 0;
}
