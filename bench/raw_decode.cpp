// bench_raw_decode: the floor of decoding a package stream: liblzma's raw LZMA1 decoder with a
// dictionary of the whole output, into one buffer of the whole output, nothing written anywhere.
//
//   bench_raw_decode PACKAGE_FILE
#include <lzma.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "package_header.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_raw_decode PACKAGE_FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (package.size() < PACKAGE_HEADER_SIZE) return 3;
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  std::copy(package.begin(), package.begin() + PACKAGE_HEADER_SIZE, headerBytes);
  const PackageHeader header = ParsePackageHeader(headerBytes);
  const LzmaProperties split = SplitProperties(header.properties);

  lzma_options_lzma options{};
  options.dict_size = static_cast<std::uint32_t>(header.uncompressedSize);
  options.lc = split.lc;
  options.lp = split.lp;
  options.pb = split.pb;
  // The extended LZMA1 filter is told the output size, since the data carry no end marker.
  lzma_set_ext_size(options, header.uncompressedSize);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[header.uncompressedSize]);
  std::size_t inPosition = PACKAGE_HEADER_SIZE, outPosition = 0;
  const lzma_ret ret = lzma_raw_buffer_decode(filters, nullptr, package.data(), &inPosition, package.size(),
                                              output.get(), &outPosition, header.uncompressedSize);
  if (ret != LZMA_OK || outPosition != header.uncompressedSize) {
    std::fprintf(stderr, "bench_raw_decode: decoded %zu of %llu bytes (%d)\n", outPosition,
                 static_cast<unsigned long long>(header.uncompressedSize), static_cast<int>(ret));
    return 1;
  }
  return 0;
}
