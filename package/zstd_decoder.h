#pragma once

#include <cstdint>

#include "lzma_decoder.h"

// Decodes the frame of a Zstandard package (zstd_package.h) from `input` and hands exactly
// `outputSize` bytes to `output`: Complete when the frame declares that very size and a content
// checksum, its window is at most 2^MAX_ZSTD_WINDOW_LOG bytes, and it decodes in full, its checksum
// matching what was decoded. Failed otherwise, as DecodeLzma fails: on damage anywhere (the frame
// cut short, a block that does not decode, a checksum that does not match), a frame of another
// size or without a checksum, a larger window, no memory, or a sink that refuses a chunk; the
// output then counts as nothing. Never windowTooSmall: the frame tells its window.
//
// The bytes after the frame (the package trailer) are not decoded. Memory: the decoder's window
// (the frame's, no larger than the bundle archive) and its block buffers, and two chunk buffers of
// fixed size.
DecodeResult DecodeZstd(ByteSource& input, std::uint64_t outputSize, ByteSink& output);

// A decoder of a package's frame: DecodeZstd, or null where a reader decodes LZMA packages alone.
using FrameDecoder = DecodeResult (*)(ByteSource& input, std::uint64_t outputSize, ByteSink& output);
