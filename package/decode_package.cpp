#include "decode_package.h"

#include <cstdint>
#include <cstdio>

#include "lzma_decoder.h"
#include "package_header.h"
#include "stream_file.h"

namespace {

constexpr std::uint8_t FIRST_UNDEFINED_PROPERTIES = 225;

// The package file after its header: the LZMA data and the trailer, if any.
class PackageSource : public ByteSource {
 public:
  explicit PackageSource(std::FILE* file) : file_(file) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    return std::fread(buffer, 1, capacity, file_);
  }
  bool Rewind() { return std::fseek(file_, static_cast<long>(PACKAGE_HEADER_SIZE), SEEK_SET) == 0; }

 private:
  std::FILE* file_;
};

class BundleSink : public ByteSink {
 public:
  BundleSink(std::FILE* file, std::uint64_t declared, DecodeProgress* progress)
      : file_(file), declared_(declared), progress_(progress) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    decoded_ += count;
    if (progress_ != nullptr) progress_->Report(decoded_, declared_);
    return std::fwrite(bytes, 1, count, file_) == count;
  }

 private:
  std::FILE* file_;
  std::uint64_t declared_;
  DecodeProgress* progress_;
  std::uint64_t decoded_ = 0;
};

// One decode straight into a freshly truncated bundle file; false when it did not give the whole
// output or the file did not take it all.
bool DecodeInto(const char* bundleFile, const PackageHeader& header, std::uint32_t dictionarySize,
                PackageSource& input, DecodeProgress* progress) {
  StreamFile bundle(std::fopen(bundleFile, "wb+"));
  if (!bundle) return false;
  BundleSink sink(bundle.get(), header.uncompressedSize, progress);
  const DecodeResult result =
      DecodeLzma(SplitProperties(header.properties), dictionarySize, input, header.uncompressedSize, sink);
  if (result.outcome == DecodeOutcome::Failed) return false;
  return std::fclose(bundle.release()) == 0;
}

void TruncateToEmpty(const char* bundleFile) { StreamFile bundle(std::fopen(bundleFile, "wb+")); }

bool ReadHeader(std::FILE* package, PackageHeader& header) {
  std::uint8_t bytes[PACKAGE_HEADER_SIZE];
  if (std::fread(bytes, 1, sizeof bytes, package) != sizeof bytes) return false;
  header = ParsePackageHeader(bytes);
  return header.uncompressedSize <= UINT32_MAX && header.properties < FIRST_UNDEFINED_PROPERTIES;
}

}  // namespace

void DecodePackage(const char* packageFile, const char* bundleFile, DecodeProgress* progress) {
  StreamFile package(std::fopen(packageFile, "rb"));
  PackageHeader header;
  if (!package || !ReadHeader(package.get(), header)) {
    TruncateToEmpty(bundleFile);
    return;
  }
  PackageSource input(package.get());

  // The declared dictionary is normally all the window the data need, and keeps memory small. A
  // stream whose distances reach further (a wrong or zero dictionary field) makes that decode fail;
  // it then gets the whole output as its window before it counts as undecodable.
  const auto outputSize = static_cast<std::uint32_t>(header.uncompressedSize);
  const std::uint32_t declared = header.dictionarySize;
  if (DecodeInto(bundleFile, header, declared < outputSize ? declared : outputSize, input, progress)) {
    return;
  }
  if (declared < outputSize && input.Rewind() &&
      DecodeInto(bundleFile, header, outputSize, input, progress)) {
    return;
  }
  TruncateToEmpty(bundleFile);
}
