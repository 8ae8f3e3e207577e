#pragma once

#include <cstdint>

#include "package_writer.h"

// The base-2 logarithm of the window a Zstandard package of `size` bytes is compressed with: the
// smallest that holds the bundle (at least 1 KiB), at most MAX_ZSTD_WINDOW_LOG or the options'
// zstdWindowLog.
unsigned ZstdWindowLog(std::uint64_t size, const PackageOptions& options);

// How many workers compress a Zstandard package of `size` bytes: the options' threads, no more than
// there are parts to compress and half the free physical memory (at most 1.5 GiB in a 32-bit process) holds, each with the tables
// of its level and two of its parts; at least 1.
unsigned ZstdEncodingThreads(std::uint64_t size, const PackageOptions& options);

// Compresses exactly `size` bytes from `bundle` into one Zstandard frame handed to `out` as it is
// made, `written` counting its bytes: the size and the content checksum in its header, blocks that
// do not compress stored, long matches found across the whole window, at the options' level and on
// ZstdEncodingThreads workers (EncodePackageStream). False when the encoder refuses the options or runs out of
// memory, when `bundle` gives fewer or more bytes than `size`, or when `out` refuses a chunk.
bool CompressZstd(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, ByteSink& out,
                  std::uint64_t& written);
