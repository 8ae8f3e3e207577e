/*
 * Tests the LZMA allocator: a count and size whose product overflows gives null while a small
 * block is writable, and on Linux a written 32 MiB block is backed by transparent huge pages where
 * the kernel grants them.
 */
#include "large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(LzmaAllocation, RefusesACountAndSizeWhoseProductOverflows) {
  // (SIZE_MAX / 2 + 1) * 2 wraps to zero, so only a refusal passes.
  EXPECT_EQ(AllocateForLzma(nullptr, SIZE_MAX / 2 + 1, 2), nullptr);
  void* block = AllocateForLzma(nullptr, 1, 100);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 100);
  FreeForLzma(nullptr, block);
}

#ifdef __linux__
// The kilobytes of huge pages backing the mapping that holds `address`, from /proc/self/smaps.
long HugePagesAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t low = 0, high = 0;
    char dash = 0;
    std::istringstream range(line);
    // A line shaped "low-high ..." opens a mapping; the lines after it describe that mapping.
    if (range >> std::hex >> low >> dash >> high && dash == '-') {
      inside = low <= wanted && wanted < high;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      // 14 is the length of "AnonHugePages:"; stol skips the spaces and stops before " kB".
      return std::stol(line.substr(14));
    }
  }
  // -1 when no mapping holds the address or it has no such line.
  return -1;
}

bool HugePagesOnRequest() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  // The active mode is the bracketed one, as in "always [madvise] never".
  return text.find("[madvise]") != std::string::npos || text.find("[always]") != std::string::npos;
}

// A large block, written through, sits on huge pages where the system gives them on request.
TEST(LzmaAllocation, LargeBlocksAreBackedByHugePages) {
  if (!HugePagesOnRequest()) GTEST_SKIP() << "transparent huge pages are off on this system";
  constexpr std::size_t size = std::size_t{32} << 20;
  void* block = AllocateForLzma(nullptr, 1, size);
  ASSERT_NE(block, nullptr);
  // Every page is touched so that it is backed; the middle is probed because the block's ends need
  // not be aligned to a huge page.
  std::memset(block, 7, size);
  EXPECT_GT(HugePagesAt(static_cast<char*>(block) + size / 2), 0);
  FreeForLzma(nullptr, block);
}
#endif

}  // namespace
