#include "lzma_decoder.h"

#include <lzma.h>

#include <cstdlib>

#include "large_block.h"

namespace {

constexpr std::size_t INPUT_CHUNK_SIZE = std::size_t{256} << 10;
constexpr std::size_t OUTPUT_CHUNK_SIZE = std::size_t{1} << 20;

// The decoder's state and its two chunk buffers, released together.
class Decoder {
 public:
  Decoder() : input_(static_cast<std::uint8_t*>(std::malloc(INPUT_CHUNK_SIZE))),
              output_(static_cast<std::uint8_t*>(std::malloc(OUTPUT_CHUNK_SIZE))) {
    stream_.allocator = &allocator_;
  }
  ~Decoder() {
    lzma_end(&stream_);
    std::free(output_);
    std::free(input_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // `cleanEndAt` non-zero: the data must end cleanly after that many bytes.
  bool Start(const LzmaProperties& properties, std::uint32_t dictionarySize, std::uint64_t cleanEndAt) {
    if (input_ == nullptr || output_ == nullptr) return false;
    lzma_options_lzma options{};
    options.dict_size = dictionarySize < MIN_DICTIONARY_SIZE ? MIN_DICTIONARY_SIZE : dictionarySize;
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (cleanEndAt != 0) {
      // Told the size, liblzma checks the range decoder's final state there; an end marker may
      // still end the data early.
      filters[0].id = LZMA_FILTER_LZMA1EXT;
      options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
      lzma_set_ext_size(options, cleanEndAt);
    }
    return lzma_raw_decoder(&stream_, filters) == LZMA_OK;
  }

  DecodeResult Run(ByteSource& input, std::uint64_t outputSize, ByteSink& output, bool requireCleanEnd) {
    const DecodeResult failed;
    std::uint64_t produced = 0;
    bool inputEnded = false;
    while (produced < outputSize) {
      if (stream_.avail_in == 0 && !inputEnded) {
        stream_.next_in = input_;
        stream_.avail_in = input.Read(input_, INPUT_CHUNK_SIZE);
        inputEnded = stream_.avail_in == 0;
      }
      const std::uint64_t left = outputSize - produced;
      const std::size_t room = left < OUTPUT_CHUNK_SIZE ? static_cast<std::size_t>(left) : OUTPUT_CHUNK_SIZE;
      stream_.next_out = output_;
      stream_.avail_out = room;
      const lzma_ret ret = lzma_code(&stream_, inputEnded ? LZMA_FINISH : LZMA_RUN);
      const std::size_t got = room - stream_.avail_out;
      if (got > 0 && !output.Write(output_, got)) return failed;
      produced += got;
      if (ret == LZMA_STREAM_END) {
        return DecodeResult{produced == outputSize ? DecodeOutcome::Complete : DecodeOutcome::EndMarker, produced};
      }
      if (ret != LZMA_OK) return produced == outputSize && !requireCleanEnd ? DecodeResult{DecodeOutcome::Complete, produced} : failed;
      if (got == 0 && inputEnded) return failed;
    }
    return requireCleanEnd ? Finish(input) : DecodeResult{DecodeOutcome::Complete, produced};
  }

  // All bytes are out: the decoder must still see the data end cleanly (it reports the end only
  // when asked for more).
  DecodeResult Finish(ByteSource& input) {
    for (;;) {
      if (stream_.avail_in == 0) {
        stream_.next_in = input_;
        stream_.avail_in = input.Read(input_, INPUT_CHUNK_SIZE);
      }
      std::uint8_t spare = 0;
      stream_.next_out = &spare;
      stream_.avail_out = 1;
      const lzma_ret ret = lzma_code(&stream_, stream_.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
      if (stream_.avail_out == 0) return DecodeResult{};  // more bytes than declared
      if (ret == LZMA_STREAM_END) return DecodeResult{DecodeOutcome::Complete, stream_.total_out};
      if (ret != LZMA_OK) return DecodeResult{};
    }
  }

 private:
  const lzma_allocator allocator_{AllocateForLzma, FreeForLzma, nullptr};
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::uint8_t* input_;
  std::uint8_t* output_;
};

}  // namespace

DecodeResult DecodeLzma(const LzmaProperties& properties, std::uint32_t dictionarySize, ByteSource& input,
                        std::uint64_t outputSize, ByteSink& output, bool requireCleanEnd) {
  if (outputSize == 0) return DecodeResult{DecodeOutcome::Complete, 0};
  Decoder decoder;
  if (!decoder.Start(properties, dictionarySize, requireCleanEnd ? outputSize : 0)) return DecodeResult{};
  return decoder.Run(input, outputSize, output, requireCleanEnd);
}
