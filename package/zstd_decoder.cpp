#include "zstd_decoder.h"

#define ZSTD_STATIC_LINKING_ONLY  // the frame header and the decoder's allocator
#include <zstd.h>

#include <cstdlib>
#include <cstring>

#include "large_block.h"
#include "zstd_package.h"

namespace {

constexpr std::size_t INPUT_CHUNK_SIZE = std::size_t{256} << 10;
constexpr std::size_t OUTPUT_CHUNK_SIZE = std::size_t{1} << 20;

// The decoder's window, its largest block, takes the same advice as LZMA's.
void* Allocate(void*, std::size_t size) { return AllocateForLzma(nullptr, 1, size); }
void Free(void*, void* block) { FreeForLzma(nullptr, block); }

// The decoder and its two chunk buffers, freed together.
struct Decoder {
  ZSTD_DCtx* context = ZSTD_createDCtx_advanced(ZSTD_customMem{Allocate, Free, nullptr});
  std::uint8_t* input = static_cast<std::uint8_t*>(std::malloc(INPUT_CHUNK_SIZE));
  std::uint8_t* output = static_cast<std::uint8_t*>(std::malloc(OUTPUT_CHUNK_SIZE));
  ZSTD_inBuffer in{input, 0, 0};
  bool inputEnded = false;

  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    ZSTD_freeDCtx(context);
    std::free(output);
    std::free(input);
  }

  // Reads more input behind what is left of it; false at the input's end.
  bool Refill(ByteSource& source) {
    if (inputEnded) return false;
    const std::size_t left = in.size - in.pos;
    std::memmove(input, input + in.pos, left);
    const std::size_t got = source.Read(input + left, INPUT_CHUNK_SIZE - left);
    in = ZSTD_inBuffer{input, left + got, 0};
    inputEnded = got == 0;
    return !inputEnded;
  }

  // Whether the frame's header, read from the input's start, declares `outputSize` bytes, a
  // checksum and a window within the bound.
  bool FrameFits(ByteSource& source, std::uint64_t outputSize) {
    ZSTD_frameHeader header;
    std::size_t need;
    while ((need = ZSTD_getFrameHeader(&header, input, in.size)) != 0) {
      if (ZSTD_isError(need) || !Refill(source)) return false;
    }
    return header.frameType == ZSTD_frame && header.frameContentSize == outputSize && header.checksumFlag != 0 &&
           header.windowSize <= (std::uint64_t{1} << MAX_ZSTD_WINDOW_LOG);
  }
};

}  // namespace

DecodeResult DecodeZstd(ByteSource& input, std::uint64_t outputSize, ByteSink& output) {
  Decoder decoder;
  if (decoder.context == nullptr || decoder.input == nullptr || decoder.output == nullptr) {
    DecodeResult refused;
    refused.noMemory = true;
    return refused;
  }
  if (ZSTD_isError(ZSTD_DCtx_setParameter(decoder.context, ZSTD_d_windowLogMax, MAX_ZSTD_WINDOW_LOG)) ||
      !decoder.FrameFits(input, outputSize)) {
    return {};
  }
  std::uint64_t produced = 0;
  for (;;) {
    ZSTD_outBuffer out{decoder.output, OUTPUT_CHUNK_SIZE, 0};
    const std::size_t taken = decoder.in.pos;
    const std::size_t ret = ZSTD_decompressStream(decoder.context, &out, &decoder.in);
    if (ZSTD_isError(ret) || out.pos > outputSize - produced) return {};
    if (out.pos > 0 && !output.Write(decoder.output, out.pos)) return {};
    produced += out.pos;
    // 0: the frame has ended, its checksum checked.
    if (ret == 0) return produced == outputSize ? DecodeResult{DecodeOutcome::Complete, produced} : DecodeResult{};
    const bool stuck = out.pos == 0 && decoder.in.pos == taken;
    if (decoder.in.pos == decoder.in.size || stuck) {
      if (!decoder.Refill(input) && stuck) return {};
    }
  }
}
