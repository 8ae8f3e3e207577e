#include "lzma_decoder.h"

#include <lzma.h>

#include <cstdlib>

#include "large_block.h"

namespace {

constexpr std::size_t INPUT_CHUNK_SIZE = std::size_t{256} << 10;
constexpr std::size_t OUTPUT_CHUNK_SIZE = std::size_t{1} << 20;

}  // namespace

struct LzmaDecoder::State {
  lzma_allocator allocator;
  lzma_stream stream;
};

LzmaDecoder::LzmaDecoder()
    : state_(static_cast<State*>(std::malloc(sizeof(State)))),
      input_(static_cast<std::uint8_t*>(std::malloc(INPUT_CHUNK_SIZE))),
      output_(static_cast<std::uint8_t*>(std::malloc(OUTPUT_CHUNK_SIZE))) {
  if (state_ == nullptr) return;
  state_->allocator = lzma_allocator{AllocateForLzma, FreeForLzma, nullptr};
  state_->stream = LZMA_STREAM_INIT;
  state_->stream.allocator = &state_->allocator;
}

LzmaDecoder::~LzmaDecoder() {
  if (state_ != nullptr) lzma_end(&state_->stream);
  std::free(state_);
  std::free(output_);
  std::free(input_);
}

int LzmaDecoder::Start(const LzmaProperties& properties, std::uint32_t dictionarySize, std::uint64_t outputSize) {
  if (state_ == nullptr || input_ == nullptr || output_ == nullptr) return LZMA_MEM_ERROR;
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
  // A stream decoded before keeps its window where the size is the same: liblzma takes it over.
  state_->stream.avail_in = 0;
  inputEnded_ = false;
  return lzma_raw_decoder(&state_->stream, filters);
}

DecodeResult LzmaDecoder::Decode(const LzmaProperties& properties, std::uint32_t dictionarySize, ByteSource& input,
                                 std::uint64_t outputSize, ByteSink& output) {
  if (outputSize == 0) return DecodeResult{DecodeOutcome::Complete, 0};
  if (const int started = Start(properties, dictionarySize, outputSize); started != LZMA_OK) {
    DecodeResult refused;
    refused.noMemory = started == LZMA_MEM_ERROR;
    return refused;
  }
  std::uint64_t produced = 0;
  for (;;) {
    Refill(input);
    // Once every byte is out, liblzma looks for the clean end (or finds a fault) only when it is
    // asked for more: it then gets room for one byte, which a clean end leaves unused.
    const std::uint64_t left = outputSize - produced;
    const std::size_t room = left == 0 ? 1 : left < OUTPUT_CHUNK_SIZE ? static_cast<std::size_t>(left) : OUTPUT_CHUNK_SIZE;
    state_->stream.next_out = output_;
    state_->stream.avail_out = room;
    const lzma_ret ret = lzma_code(&state_->stream, inputEnded_ ? LZMA_FINISH : LZMA_RUN);
    const std::size_t got = room - state_->stream.avail_out;
    if (got > left) return {};  // more bytes than declared
    if (got > 0 && !output.Write(output_, got)) return {};
    produced += got;
    if (ret == LZMA_STREAM_END) return produced == outputSize ? DecodeResult{DecodeOutcome::Complete, produced} : DecodeResult{};
    if (ret == LZMA_DATA_ERROR && produced > window_) {
      DecodeResult tooFar;
      tooFar.windowTooSmall = true;
      return tooFar;
    }
    if (ret != LZMA_OK || (got == 0 && inputEnded_ && state_->stream.avail_in == 0)) return {};
  }
}

void LzmaDecoder::Refill(ByteSource& input) {
  if (state_->stream.avail_in > 0 || inputEnded_) return;
  state_->stream.next_in = input_;
  state_->stream.avail_in = input.Read(input_, INPUT_CHUNK_SIZE);
  inputEnded_ = state_->stream.avail_in == 0;
}

DecodeResult DecodeLzma(const LzmaProperties& properties, std::uint32_t dictionarySize, ByteSource& input,
                        std::uint64_t outputSize, ByteSink& output) {
  LzmaDecoder decoder;
  return decoder.Decode(properties, dictionarySize, input, outputSize, output);
}
