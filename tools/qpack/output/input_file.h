#pragma once

#include <cstdint>
#include <string>

#include "decode_package.h"
#include "package_header.h"
#include "scratch_directory.h"
#include "sliced_package.h"

// What a file given to list, verify, extract or info holds: a launcher executable (its "PACKAGE"
// 105 resource is the package stream), a package stream, or a bundle archive. Found by reading
// the headers only: nothing large is held in memory.
enum class InputKind { Launcher, Package, Bundle };

struct InputFile {
  std::string path;
  InputKind kind = InputKind::Package;
  std::uint64_t fileSize = 0;
  bool pe32Plus = false;               // a launcher's
  std::uint16_t machine = 0;           // a launcher's
  std::uint32_t imageSize = 0;         // a launcher's SizeOfImage
  std::string resourceFault;           // a launcher's resource directory or package lookup fault
  std::uint16_t packageLanguage = 0;   // a launcher's: the package resource's language
  std::uint32_t packageCodePage = 0;   // and its code page
  std::uint64_t packageOffset = 0;     // where the package stream lies in the file (launcher or package)
  std::uint64_t packageSize = 0;
};

const char* KindName(InputKind kind);

// Examines `path` and tells what it holds. Returns an empty string, or why it cannot be read.
std::string ReadInput(const std::string& path, InputFile& input);

// Reads `count` bytes of the package stream from its byte `at`; false when they are not there.
bool ReadPackageBytes(const InputFile& input, std::uint64_t at, void* out, std::size_t count);

// The package stream's header; false when the stream is shorter than it.
bool ReadPackageHeader(const InputFile& input, PackageHeader& header);

// The package stream a launcher or package input holds, as a file: the input itself for a package
// stream, else a launcher's package copied out into `scratch`, a chunk at a time. An empty string
// when `scratch` cannot take it.
std::string PackageFileOf(const InputFile& input, const ScratchDirectory& scratch);

// The bundle archive the input holds, as a file: the input itself for a bundle archive; else the
// package stream decoded with the launcher's own DecodePackage into a file in `scratch` (a
// launcher's package copied out first, a chunk at a time), so the result is what a launcher would
// write. Returns the bundle file's path, or an empty string when `scratch` cannot take the files.
std::string BundleFileOf(const InputFile& input, const ScratchDirectory& scratch, DecodeProgress* progress);

// A sliced package's index as the input holds it; false when its package is not sliced or the index
// is refused (ReadSliceIndex).
bool ReadInputSliceIndex(const InputFile& input, SliceIndex& index);

// Decodes slice `k` of the input's sliced package alone, keeping nothing of it; true when it gives
// exactly its size and ends cleanly there.
bool InputSliceDecodes(const InputFile& input, const SliceIndex& index, std::uint32_t k);
