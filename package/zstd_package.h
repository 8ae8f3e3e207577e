#pragma once

#include <cstdint>

#include "package_header.h"

// A Zstandard package stream: the bundle archive compressed as one Zstandard frame, for payloads
// that do not compress (cabinets, media, archives), whose blocks the frame stores as they are, and
// which LZMA can only decode byte by byte. Little-endian, like the plain stream:
//
//   0    13   the package header: properties ZSTD_PACKAGE_MARK, which no LZMA decoder takes (so a
//             reader of LZMA packages alone fails on it as on a damaged package), the frame's window
//             size, and the exact size of the bundle archive
//   13   ...  one Zstandard frame that declares the bundle archive's size and carries the content
//             checksum, with a window of at most 2^MAX_ZSTD_WINDOW_LOG bytes
//   ...  8    the trailer, as the plain stream's: 4 zero bytes, then the number of bytes before it

constexpr std::uint8_t ZSTD_PACKAGE_MARK = 0xFE;

// The largest window a Zstandard package's frame may have: 128 MiB, which is also what its decoder
// takes at most, whatever the frame says.
constexpr unsigned MAX_ZSTD_WINDOW_LOG = 27;

inline bool IsZstdPackage(const PackageHeader& header) { return header.properties == ZSTD_PACKAGE_MARK; }
