#include "package_writer.h"

#include <lzma.h>

#include <algorithm>
#include <memory>

#include "little_endian.h"

namespace {

constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;

// The smallest dictionary size of the form 2^n or 2^n + 2^(n-1) that holds `size` bytes: other
// LZMA tools (xz among them) refuse a stream header with any other dictionary size.
std::uint32_t RoundedDictionarySize(std::uint64_t size) {
  std::uint32_t rounded = MIN_DICTIONARY_SIZE;
  while (rounded < size) {
    const std::uint32_t between = rounded + rounded / 2;
    rounded = between >= size ? between : rounded * 2;
  }
  return rounded;
}

// The encoder's options for `size` bytes; false when the preset is refused.
bool EncoderOptions(std::uint64_t size, const PackageOptions& options, lzma_options_lzma& lzma) {
  lzma = lzma_options_lzma{};
  if (lzma_lzma_preset(&lzma, options.preset | (options.extreme ? LZMA_PRESET_EXTREME : 0))) return false;
  if (options.dictionarySize != 0) {
    lzma.dict_size = std::max(options.dictionarySize, MIN_DICTIONARY_SIZE);
  } else if (size < lzma.dict_size) {
    // A window larger than the data buys nothing and costs the encoder memory.
    lzma.dict_size = std::min(lzma.dict_size, RoundedDictionarySize(size));
  }
  lzma.lc = options.properties.lc;
  lzma.lp = options.properties.lp;
  lzma.pb = options.properties.pb;
  lzma.ext_flags = options.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_set_ext_size(lzma, size);
  return true;
}

struct StreamEnder {
  void operator()(lzma_stream* stream) const { lzma_end(stream); }
};

// Hands `bytes` to `out`, counting them.
bool Put(ByteSink& out, const std::uint8_t* bytes, std::size_t count, std::uint64_t& written) {
  written += count;
  return out.Write(bytes, count);
}

// Compresses what `bundle` gives, exactly `size` bytes, a chunk at a time; the chunking does not
// change the output.
bool Compress(const lzma_filter* filters, ByteSource& bundle, std::uint64_t size, const PackageOptions& options,
              ByteSink& out, std::uint64_t& written) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
    lzma_end(&stream);
    return false;
  }
  std::unique_ptr<lzma_stream, StreamEnder> guard(&stream);
  std::vector<std::uint8_t> input(CHUNK_SIZE);
  std::vector<std::uint8_t> output(CHUNK_SIZE);
  std::uint64_t fed = 0;
  bool inputEnded = false;
  for (;;) {
    if (stream.avail_in == 0 && !inputEnded) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK_SIZE, size - fed));
      const std::size_t got = wanted == 0 ? 0 : bundle.Read(input.data(), wanted);
      if (got != wanted) return false;  // the bundle gave fewer bytes than it declared
      fed += got;
      stream.next_in = input.data();
      stream.avail_in = got;
      if (fed == size) {
        std::uint8_t extra = 0;
        if (bundle.Read(&extra, 1) != 0) return false;  // and more
        inputEnded = true;
      }
    }
    stream.next_out = output.data();
    stream.avail_out = output.size();
    const lzma_ret ret = lzma_code(&stream, inputEnded ? LZMA_FINISH : LZMA_RUN);
    if (options.progress) options.progress(stream.total_in, size);
    const std::size_t made = output.size() - stream.avail_out;
    if (made > 0 && !Put(out, output.data(), made, written)) return false;
    if (ret == LZMA_STREAM_END) return true;
    if (ret != LZMA_OK) return false;
  }
}

class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count = std::min<std::size_t>(capacity, static_cast<std::size_t>(end_ - at_));
    std::copy(at_, at_ + count, buffer);
    at_ += count;
    return count;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

class VectorSink : public ByteSink {
 public:
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return true;
  }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

bool EncodePackageStream(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, ByteSink& out) {
  lzma_options_lzma lzma;
  if (size > UINT32_MAX || !EncoderOptions(size, options, lzma)) return false;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};

  PackageHeader header;
  header.properties = PackProperties(options.properties);
  header.dictionarySize = lzma.dict_size;
  header.uncompressedSize = size;
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  SerializePackageHeader(header, headerBytes);
  std::uint64_t written = 0;
  if (!Put(out, headerBytes, sizeof headerBytes, written)) return false;
  if (!Compress(filters, bundle, size, options, out, written)) return false;
  if (!options.trailer) return true;
  if (written > UINT32_MAX) return false;
  std::vector<std::uint8_t> trailer;
  AppendU32(trailer, 0);
  AppendU32(trailer, static_cast<std::uint32_t>(written));
  return Put(out, trailer.data(), trailer.size(), written);
}

std::uint64_t EncoderMemoryNeed(std::uint64_t size, const PackageOptions& options) {
  lzma_options_lzma lzma;
  if (!EncoderOptions(size, options, lzma)) return 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  const std::uint64_t need = lzma_raw_encoder_memusage(filters);
  return need == UINT64_MAX ? 0 : need;
}

std::vector<std::uint8_t> EncodePackage(const std::uint8_t* bundle, std::size_t size, const PackageOptions& options) {
  MemorySource source(bundle, size);
  VectorSink sink;
  if (!EncodePackageStream(source, size, options, sink)) return {};
  return std::move(sink.Bytes());
}
