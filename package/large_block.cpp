#include "large_block.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Blocks below two huge pages gain too little to be worth a system call.
constexpr std::size_t HUGE_PAGE_SIZE = std::size_t{2} << 20;
constexpr std::size_t MIN_ADVISED_SIZE = 2 * HUGE_PAGE_SIZE;

}  // namespace

void PreferHugePages(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (block == nullptr || size < MIN_ADVISED_SIZE) return;
  // madvise takes whole pages: the part of the block that starts and ends on page boundaries.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + size) / page * page;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

void* AllocateForLzma(void*, std::size_t count, std::size_t size) {
  // liblzma asks with count 1; a product that overflows is refused like a failed allocation.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = std::malloc(count * size);
  PreferHugePages(block, count * size);
  return block;
}

void FreeForLzma(void*, void* block) { std::free(block); }
