#pragma once

#include <cstddef>
#include <cstdint>

#include "package_header.h"

// How a raw LZMA1 decode ended. Complete: the declared output size was produced and the data ended
// cleanly there. Failed: anything else (corrupt, truncated or otherwise damaged data, unsupported
// properties, no memory, or the sink refused a chunk); the output counts as nothing, whatever
// reached the sink.
enum class DecodeOutcome { Complete, Failed };

struct DecodeResult {
  DecodeOutcome outcome = DecodeOutcome::Failed;
  std::uint64_t produced = 0;  // bytes handed to the sink; 0 when Failed
  // Failed on data that may only reach further back than the window: a wider window may decode
  // them. Never set where the window held everything decoded so far (then the data are damaged).
  bool windowTooSmall = false;
  // Failed before decoding anything because the decoder could not have its memory (its window):
  // nothing is known of the data.
  bool noMemory = false;
};

// liblzma's smallest LZMA dictionary.
constexpr std::uint32_t MIN_DICTIONARY_SIZE = 4096;

// Where the LZMA data come from, a chunk at a time.
class ByteSource {
 public:
  // Copies up to `capacity` of the next bytes into `buffer`; returns how many, 0 at the end (or
  // when reading fails).
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity) = 0;

 protected:
  ~ByteSource() = default;
};

// Receives the decoded bytes in order, a chunk at a time.
class ByteSink {
 public:
  // Returns false to stop the decode, which then counts as Failed.
  virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;

 protected:
  ~ByteSink() = default;
};

// Decodes raw LZMA1 data from `input` with liblzma and hands exactly `outputSize` bytes to
// `output`. `dictionarySize` is the window given to liblzma (raised to liblzma's minimum of 4 KiB);
// a distance beyond it makes the decode fail, so a decode that succeeds gives the same bytes as one
// whose window is the whole output.
//
// The data must end as an encoder ends them, right after `outputSize` bytes: the range decoder's
// final state clean, with or without an end marker there. Every LZMA encoder flushes its range
// coder that way, so this refuses no stream an encoder wrote, while damage near the end, which a
// decoder that stops at the declared size would pass on as output, makes the decode fail. An end
// marker before `outputSize` bytes fails too: the declared size does not match the data. Input
// after the clean end (the package trailer) is never read.
//
// Memory: the window and liblzma's model, and two chunk buffers of fixed size; nothing grows with
// the input or the output.
DecodeResult DecodeLzma(const LzmaProperties& properties, std::uint32_t dictionarySize, ByteSource& input,
                        std::uint64_t outputSize, ByteSink& output);

// DecodeLzma's decoder, kept for several streams one after another (a sliced package's slices on
// one thread): a stream with the window of the one before takes that window over instead of
// allocating and touching a fresh one.
class LzmaDecoder {
 public:
  LzmaDecoder();
  ~LzmaDecoder();
  LzmaDecoder(const LzmaDecoder&) = delete;
  LzmaDecoder& operator=(const LzmaDecoder&) = delete;

  // As DecodeLzma.
  DecodeResult Decode(const LzmaProperties& properties, std::uint32_t dictionarySize, ByteSource& input,
                      std::uint64_t outputSize, ByteSink& output);

 private:
  // LZMA_OK, LZMA_MEM_ERROR when the decoder cannot have its memory, or what else liblzma says.
  int Start(const LzmaProperties& properties, std::uint32_t dictionarySize, std::uint64_t outputSize);
  void Refill(ByteSource& input);

  struct State;  // liblzma's stream and allocator, which no includer needs to see
  State* state_;
  std::uint8_t* input_;
  std::uint8_t* output_;
  bool inputEnded_ = false;
  std::uint64_t window_ = 0;
};
