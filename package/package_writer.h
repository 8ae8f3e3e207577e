#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "lzma_decoder.h"
#include "package_header.h"

// The codec a package is compressed with: LZMA, the plain and sliced packages', or Zstandard, one
// frame (zstd_package.h).
enum class PackageCodec { Lzma, Zstd };

struct PackageOptions {
  PackageCodec codec = PackageCodec::Lzma;
  int zstdLevel = 19;                // Zstandard's level, 1 to 19
  unsigned zstdWindowLog = 0;        // 0: the smallest window that holds the bundle, at most
                                     // 2^MAX_ZSTD_WINDOW_LOG bytes; else at most 2^zstdWindowLog
  std::uint32_t preset = 9;          // liblzma preset level, 0 to 9
  bool extreme = false;              // liblzma's slower "extreme" variant of the preset
  std::uint32_t dictionarySize = 0;  // 0: the preset's, shrunk to fit the data when they are
                                     // smaller (to 2^n or 2^n + 2^(n-1) bytes)
  LzmaProperties properties{3, 0, 2};
  bool endMarker = false;            // write LZMA's end marker after the data
  bool trailer = true;               // append the 8-byte trailer: 4 zero bytes, then the bytes before it
  std::uint32_t sliceSize = 0;       // 0: one stream; else a sliced package of slices this size
  unsigned threads = 1;              // a sliced package's slices compressed side by side, at most;
                                     // Zstandard's workers
  // Told, now and then, how many of the bundle's bytes have been compressed (a progress bar).
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Where a package stream goes as it is made; a sliced package's index, known once every slice is
// compressed, is written over the place kept for it.
class PackageOutput : public ByteSink {
 public:
  // Writes `count` bytes over those from byte `at` on, which were written before.
  virtual bool WriteAt(std::uint64_t at, const std::uint8_t* bytes, std::size_t count) = 0;

 protected:
  ~PackageOutput() = default;
};

// Compresses the `size` bytes that `bundle` gives into a package stream handed to `out` as it is
// made: the 13-byte header with the exact size, the raw LZMA1 data and, by default, the trailer.
// With a slice size, the stream is a sliced package (sliced_package.h): each slice compressed on its
// own with the options (its dictionary shrunk to fit it), on up to `threads` threads, one of them
// the caller's, the slices read from `bundle` in order and written in order. With the Zstandard
// codec, the stream is a Zstandard package (zstd_package.h), compressed by `threads` workers beside
// the caller, in parts of 32 MiB: the same bytes whatever their number.
// Memory is what liblzma's encoder needs (EncoderMemoryNeed) and a few MiB of buffers, whatever the
// size; for a sliced package, that and two slices for each thread; for a Zstandard package, its
// encoder's window and tables for each worker. Returns false when the encoder refuses the options
// or runs out of memory, when `bundle` gives fewer or more bytes than `size`
// (the stream is then not complete), when a slice size is below MIN_SLICE_SIZE, or when `out`
// refuses a chunk.
bool EncodePackageStream(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, PackageOutput& out);

// The bytes liblzma's encoder needs for `size` bytes with these options (for one slice, where the
// options slice); 0 when it refuses them.
std::uint64_t EncoderMemoryNeed(std::uint64_t size, const PackageOptions& options);

// How many threads compress a sliced package of `size` bytes: the options' threads, no more than
// there are slices, and no more than half the free physical memory (at most 1.5 GiB in a 32-bit
// process) holds, each with its encoder and two slices; at least 1.
unsigned SliceEncodingThreads(std::uint64_t size, const PackageOptions& options);

// The package stream of `bundle` in memory. Returns an empty vector when liblzma refuses the
// options or runs out of memory.
std::vector<std::uint8_t> EncodePackage(const std::uint8_t* bundle, std::size_t size, const PackageOptions& options);
