#pragma once

#include "unpack_pipeline.h"

// Expands the package stream in `packageFile` into the bundle archive in `bundleFile`, through the
// unpacking pipeline with nothing extracted (UnpackPackage), waiting for it plainly.
//
// Reports nothing: on return both files are closed and the bundle file holds exactly the declared
// number of decoded bytes, or is empty when the stream cannot be decoded in full and end cleanly
// there (see DecodeLzma: damage near the end of the data counts as undecodable, and so does a
// declared size that does not match the data). It is also left empty for a package file that cannot
// be read or is shorter than its header, a declared size of 4 GiB or more, a properties byte of 225
// or more, and when memory runs out or the bundle file cannot be written.
//
// A sliced package's slices are decoded side by side as the machine allows (MachineSliceDecoding); a
// Zstandard package's frame is decoded too (DecodeZstd).
// `progress`, when given, hears of every chunk written.
void DecodePackage(const char* packageFile, const char* bundleFile, DecodeProgress* progress = nullptr);

