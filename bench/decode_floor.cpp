// decode_floor (Windows): the launcher's own decoder, timed alone: the LZMA data of a package file,
// already in memory, decoded with DecodeLzma and the launcher's liblzma into a chunk buffer that
// nothing reads, nothing written anywhere. Prints the seconds of the decode; the floor that the
// launcher of the same width, under the same Wine, unpacks against.
//
//   decode_floor PACKAGE_FILE
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "lzma_decoder.h"
#include "package_header.h"

namespace {

class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count = capacity < static_cast<std::size_t>(end_ - at_) ? capacity : static_cast<std::size_t>(end_ - at_);
    std::memcpy(buffer, at_, count);
    at_ += count;
    return count;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

class Discard : public ByteSink {
 public:
  bool Write(const std::uint8_t*, std::size_t) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: decode_floor PACKAGE_FILE\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) return 3;
  std::vector<std::uint8_t> package;
  std::uint8_t chunk[1 << 16];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) package.insert(package.end(), chunk, chunk + got);
  std::fclose(file);
  if (package.size() < PACKAGE_HEADER_SIZE) return 3;
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  std::memcpy(headerBytes, package.data(), sizeof headerBytes);
  const PackageHeader header = ParsePackageHeader(headerBytes);
  const auto size = static_cast<std::uint32_t>(header.uncompressedSize);

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  MemorySource source(package.data() + PACKAGE_HEADER_SIZE, package.size() - PACKAGE_HEADER_SIZE);
  Discard sink;
  const DecodeResult result =
      DecodeLzma(SplitProperties(header.properties), header.dictionarySize < size ? header.dictionarySize : size, source, size, sink);
  QueryPerformanceCounter(&end);
  if (result.outcome != DecodeOutcome::Complete) {
    std::fputs("decode_floor: the package does not decode\n", stderr);
    return 1;
  }
  std::printf("%.3f\n", static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  return 0;
}
