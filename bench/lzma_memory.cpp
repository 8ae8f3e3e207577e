// bench_lzma_memory: what liblzma's encoder needs to pack SIZE bytes at LEVEL with DICTIONARY
// (0: the level's own), in bytes: the bound against which the benchmark holds qpack's memory.
//
//   bench_lzma_memory SIZE LEVEL DICTIONARY
#include <cstdio>
#include <cstdlib>

#include "package_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bench_lzma_memory SIZE LEVEL DICTIONARY\n", stderr);
    return 2;
  }
  PackageOptions options;
  options.preset = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  options.dictionarySize = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  std::printf("%llu\n", static_cast<unsigned long long>(EncoderMemoryNeed(std::strtoull(argv[1], nullptr, 10), options)));
  return 0;
}
