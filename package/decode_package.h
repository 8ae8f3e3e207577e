#pragma once

#include <cstdint>

// Hears how many of the declared bytes have been decoded so far (the packing tool's progress bar).
class DecodeProgress {
 public:
  virtual void Report(std::uint64_t decoded, std::uint64_t declared) = 0;

 protected:
  ~DecodeProgress() = default;
};

// Expands the package stream in `packageFile` into the bundle archive in `bundleFile`.
//
// Reports nothing: on return both files are closed and the bundle file holds exactly the declared
// number of decoded bytes, or is empty when the stream cannot be decoded in full and end cleanly
// there (see DecodeLzma: damage near the end of the data counts as undecodable, and so does a
// declared size that does not match the data). It is also left empty for a package file that cannot
// be read or is shorter than its header, a declared size of 4 GiB or more, a properties byte of 225
// or more, and when memory runs out or the bundle file cannot be written.
//
// The package is read and the bundle written a chunk at a time, so memory stays at the declared
// dictionary (at most the output size) and a few MiB whatever the sizes. Only a stream whose
// distances reach beyond its declared dictionary is decoded a second time with the whole output as
// its window.
//
// `progress`, when given, hears of every decoded chunk.
void DecodePackage(const char* packageFile, const char* bundleFile, DecodeProgress* progress = nullptr);
