// decode_floor (Windows): the launcher's own decoder, timed alone: the LZMA data of a package file,
// read a chunk at a time, decoded with DecodeLzma and the launcher's liblzma into a chunk buffer that
// nothing reads, nothing written anywhere (a Zstandard package's frame with DecodeZstd and the
// Zstandard launcher's libzstd). Prints the seconds of the decode; the floor that the launcher of the
// same width, under the same Wine, unpacks against.
//
//   decode_floor PACKAGE_FILE
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "lzma_decoder.h"
#include "package_header.h"
#include "zstd_decoder.h"
#include "zstd_package.h"

namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override { return std::fread(buffer, 1, capacity, file_); }

 private:
  std::FILE* file_;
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
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  if (file == nullptr || std::fread(headerBytes, 1, sizeof headerBytes, file) != sizeof headerBytes) return 3;
  const PackageHeader header = ParsePackageHeader(headerBytes);
  const auto size = static_cast<std::uint32_t>(header.uncompressedSize);

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  FileSource source(file);
  Discard sink;
  const DecodeResult result =
      IsZstdPackage(header)
          ? DecodeZstd(source, size, sink)
          : DecodeLzma(SplitProperties(header.properties), header.dictionarySize < size ? header.dictionarySize : size, source, size, sink);
  QueryPerformanceCounter(&end);
  std::fclose(file);
  if (result.outcome != DecodeOutcome::Complete) {
    std::fputs("decode_floor: the package does not decode\n", stderr);
    return 1;
  }
  std::printf("%.3f\n", static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  return 0;
}
