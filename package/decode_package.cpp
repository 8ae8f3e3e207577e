/*
 * Runs UnpackPackage from a package file into a bundle file, with nothing extracted and a plain
 * joining wait.
 */
#include "decode_package.h"

#include <cstdio>

#include "file_streams.h"
#include "stream_file.h"

void DecodePackage(const char* packageFile, const char* bundleFile, DecodeProgress* progress) {
  // Opened first with "wb+", which empties it, so it stays empty when the package cannot be opened
  // or its header read.
  StreamFile bundleStream(std::fopen(bundleFile, "wb+"));
  FilePackageData data(std::fopen(packageFile, "rb"));
  PackageHeader header;
  if (!bundleStream || !data.ReadHeader(header)) return;
  StreamBundle bundle(bundleStream.get());
  JoiningWaiter waiter;
  const SliceDecoding slices = MachineSliceDecoding();
  UnpackPackage(header, data, bundle, nullptr, waiter, progress, PackageReaders{&slices, DecodeZstd});
}
