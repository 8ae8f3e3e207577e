#include "package_writer.h"

#include <lzma.h>

#include <algorithm>
#include <memory>

#include "little_endian.h"
#include "lzma_decoder.h"

namespace {

// The smallest dictionary size of the form 2^n or 2^n + 2^(n-1) that holds `size` bytes: other
// LZMA tools (xz among them) refuse a stream header with any other dictionary size.
std::uint32_t RoundedDictionarySize(std::uint32_t size) {
  std::uint32_t rounded = MIN_DICTIONARY_SIZE;
  while (rounded < size) {
    const std::uint32_t between = rounded + rounded / 2;
    rounded = between >= size ? between : rounded * 2;
  }
  return rounded;
}

struct StreamEnder {
  void operator()(lzma_stream* stream) const { lzma_end(stream); }
};

// Compresses `size` bytes into `out` after its header, a slice at a time so that progress can be
// told; the slicing does not change the output.
bool Compress(const lzma_filter* filters, const std::uint8_t* bundle, std::size_t size, const PackageOptions& options,
              std::vector<std::uint8_t>& out) {
  constexpr std::size_t SLICE = std::size_t{1} << 20;
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
    lzma_end(&stream);
    return false;
  }
  std::unique_ptr<lzma_stream, StreamEnder> guard(&stream);
  stream.next_out = out.data() + PACKAGE_HEADER_SIZE;
  stream.avail_out = out.size() - PACKAGE_HEADER_SIZE;
  std::size_t fed = 0;
  for (;;) {
    if (stream.avail_in == 0 && fed < size) {
      stream.next_in = bundle + fed;
      stream.avail_in = std::min(SLICE, size - fed);
      fed += stream.avail_in;
    }
    const lzma_ret ret = lzma_code(&stream, fed == size ? LZMA_FINISH : LZMA_RUN);
    if (options.progress) options.progress(stream.total_in, size);
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK || stream.avail_out == 0) return false;
  }
  out.resize(PACKAGE_HEADER_SIZE + stream.total_out);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePackage(const std::uint8_t* bundle, std::size_t size, const PackageOptions& options) {
  lzma_options_lzma lzma{};
  if (lzma_lzma_preset(&lzma, options.preset | (options.extreme ? LZMA_PRESET_EXTREME : 0))) return {};
  if (options.dictionarySize != 0) {
    lzma.dict_size = std::max(options.dictionarySize, MIN_DICTIONARY_SIZE);
  } else if (size < lzma.dict_size) {
    // A window larger than the data buys nothing and costs the encoder memory.
    lzma.dict_size = std::min(lzma.dict_size, RoundedDictionarySize(static_cast<std::uint32_t>(size)));
  }
  lzma.lc = options.properties.lc;
  lzma.lp = options.properties.lp;
  lzma.pb = options.properties.pb;
  lzma.ext_flags = options.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_set_ext_size(lzma, size);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};

  PackageHeader header;
  header.properties = PackProperties(options.properties);
  header.dictionarySize = lzma.dict_size;
  header.uncompressedSize = size;
  std::vector<std::uint8_t> out(PACKAGE_HEADER_SIZE + lzma_stream_buffer_bound(size) + 64);
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  SerializePackageHeader(header, headerBytes);
  std::copy(std::begin(headerBytes), std::end(headerBytes), out.begin());

  if (!Compress(filters, bundle, size, options, out)) return {};
  if (options.trailer) {
    const auto before = static_cast<std::uint32_t>(out.size());
    AppendU32(out, 0);
    AppendU32(out, before);
  }
  return out;
}
