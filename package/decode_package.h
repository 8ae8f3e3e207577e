#pragma once

#include <cstdint>
#include <functional>

// Told how many of the declared bytes have been decoded so far, and how many are declared.
using DecodeProgress = std::function<void(std::uint64_t decoded, std::uint64_t declared)>;

// Expands the package stream in `packageFile` into the bundle archive in `bundleFile`.
//
// Reports nothing: on return both files are closed and the bundle file holds exactly the bytes a
// decoder with the whole output as its window produces (the declared size, or the bytes before an
// end marker), or is empty when the stream cannot be decoded in full. It is also left empty for a
// package file that cannot be read or is shorter than its header, a declared size of 4 GiB or more,
// a properties byte of 225 or more, and when memory runs out or the bundle file cannot be written.
//
// `progress`, when given, hears of every decoded chunk (the packing tool's progress bar).
void DecodePackage(const char* packageFile, const char* bundleFile, const DecodeProgress& progress = {});
