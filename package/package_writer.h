#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "lzma_decoder.h"
#include "package_header.h"

struct PackageOptions {
  std::uint32_t preset = 9;          // liblzma preset level, 0 to 9
  bool extreme = false;              // liblzma's slower "extreme" variant of the preset
  std::uint32_t dictionarySize = 0;  // 0: the preset's, shrunk to fit the data when they are
                                     // smaller (to 2^n or 2^n + 2^(n-1) bytes)
  LzmaProperties properties{3, 0, 2};
  bool endMarker = false;            // write LZMA's end marker after the data
  bool trailer = true;               // append the 8-byte trailer: 4 zero bytes, then 13 + data length
  // Told, now and then, how many of the bundle's bytes have been compressed (a progress bar).
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Compresses the `size` bytes that `bundle` gives into a package stream handed to `out` as it is
// made: the 13-byte header with the exact size, the raw LZMA1 data and, by default, the trailer.
// Memory is what liblzma's encoder needs (EncoderMemoryNeed) and a few MiB of buffers, whatever the
// size. Returns false when liblzma refuses the options or runs out of memory, when `bundle` gives
// fewer or more bytes than `size` (the stream is then not complete), or when `out` refuses a chunk.
bool EncodePackageStream(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, ByteSink& out);

// The bytes liblzma's encoder needs for `size` bytes with these options; 0 when it refuses them.
std::uint64_t EncoderMemoryNeed(std::uint64_t size, const PackageOptions& options);

// The package stream of `bundle` in memory. Returns an empty vector when liblzma refuses the
// options or runs out of memory.
std::vector<std::uint8_t> EncodePackage(const std::uint8_t* bundle, std::size_t size, const PackageOptions& options);
