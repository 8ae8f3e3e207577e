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

  bool Start(const LzmaProperties& properties, std::uint32_t dictionarySize, std::uint64_t outputSize) {
    if (input_ == nullptr || output_ == nullptr) return false;
    lzma_options_lzma options{};
    options.dict_size = dictionarySize < MIN_DICTIONARY_SIZE ? MIN_DICTIONARY_SIZE : dictionarySize;
    window_ = options.dict_size;
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;
    // Told the size, liblzma checks the range decoder's final state there; an end marker may follow
    // the last byte, never come before it.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, outputSize);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return lzma_raw_decoder(&stream_, filters) == LZMA_OK;
  }

  DecodeResult Run(ByteSource& input, std::uint64_t outputSize, ByteSink& output) {
    std::uint64_t produced = 0;
    for (;;) {
      Refill(input);
      // Once every byte is out, liblzma looks for the clean end (or finds a fault) only when it is
      // asked for more: it then gets room for one byte, which a clean end leaves unused.
      const std::uint64_t left = outputSize - produced;
      const std::size_t room = left == 0 ? 1 : left < OUTPUT_CHUNK_SIZE ? static_cast<std::size_t>(left) : OUTPUT_CHUNK_SIZE;
      stream_.next_out = output_;
      stream_.avail_out = room;
      const lzma_ret ret = lzma_code(&stream_, inputEnded_ ? LZMA_FINISH : LZMA_RUN);
      const std::size_t got = room - stream_.avail_out;
      if (got > left) return {};  // more bytes than declared
      if (got > 0 && !output.Write(output_, got)) return {};
      produced += got;
      if (ret == LZMA_STREAM_END) return produced == outputSize ? DecodeResult{DecodeOutcome::Complete, produced} : DecodeResult{};
      if (ret == LZMA_DATA_ERROR && produced > window_) {
        DecodeResult tooFar;
        tooFar.windowTooSmall = true;
        return tooFar;
      }
      if (ret != LZMA_OK || (got == 0 && inputEnded_ && stream_.avail_in == 0)) return {};
    }
  }

 private:
  // Gives liblzma the next chunk of input once it has used the last.
  void Refill(ByteSource& input) {
    if (stream_.avail_in > 0 || inputEnded_) return;
    stream_.next_in = input_;
    stream_.avail_in = input.Read(input_, INPUT_CHUNK_SIZE);
    inputEnded_ = stream_.avail_in == 0;
  }

  const lzma_allocator allocator_{AllocateForLzma, FreeForLzma, nullptr};
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::uint8_t* input_;
  std::uint8_t* output_;
  bool inputEnded_ = false;
  std::uint64_t window_ = 0;
};

}  // namespace

DecodeResult DecodeLzma(const LzmaProperties& properties, std::uint32_t dictionarySize, ByteSource& input,
                        std::uint64_t outputSize, ByteSink& output) {
  if (outputSize == 0) return DecodeResult{DecodeOutcome::Complete, 0};
  Decoder decoder;
  if (!decoder.Start(properties, dictionarySize, outputSize)) return DecodeResult{};
  return decoder.Run(input, outputSize, output);
}
