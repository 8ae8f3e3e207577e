#pragma once

#include <cstdio>

#include "bundle_extractor.h"
#include "concurrency.h"
#include "package_header.h"
#include "unpack_pipeline.h"

// The runtime library's streams as the pipeline's sources and sinks.

// A package file (an open stream, which it closes when released), its header and then its LZMA data.
class FilePackageData : public PackageData {
 public:
  explicit FilePackageData(std::FILE* file) : file_(file) {}
  // Reads the 13-byte header; false when the file was not opened or is shorter.
  bool ReadHeader(PackageHeader& header);
  ~FilePackageData();
  FilePackageData(const FilePackageData&) = delete;
  FilePackageData& operator=(const FilePackageData&) = delete;
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;
  // One thread at a time reads the stream; each read goes back to where Read left it.
  std::size_t ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) override;
  bool Rewind() override;
  void Release() override;

 private:
  std::FILE* file_;
  Lock lock_;
};

// A bundle file open for writing and reading, written from its start, emptied by cutting it to
// nothing.
class StreamBundle : public BundleOutput {
 public:
  explicit StreamBundle(std::FILE* file) : file_(file) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override;
  bool Empty() override;
  bool ReadFromStart() override;
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;

 private:
  std::FILE* file_;
};

// A stream read from where it stands.
class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::FILE* file) : file_(file) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;

 private:
  std::FILE* file_;
};

// Unpacks the package stream in `packageFile` with the launcher's own code: the bundle archive into
// `bundleFile` while its entries go into `files` (UnpackPackage), extracted once more from the
// bundle file when the pipeline leaves that to its caller. Returns EXIT_OK, EXIT_BUNDLE_OPEN when
// the files cannot be opened, EXIT_BUNDLE_MAGIC when the package cannot be decoded (the bundle file
// is then empty and no entry file stays), or the code extraction stopped with.
// A sliced package's slices are decoded side by side as the machine allows (MachineSliceDecoding); a
// Zstandard package's frame is decoded too (DecodeZstd).
int UnpackPackageFile(const char* packageFile, const char* bundleFile, EntryFiles& files, const NameCodePage& codePage,
                      char (&launchPath)[PATH_BUFFER_SIZE], DecodeProgress* progress = nullptr);
