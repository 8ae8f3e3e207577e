/*
 * Examines an input without loading it. ReadInput reads the first bytes and, for a launcher, only
 * the PE headers and resource directory, recording where the package stream lies as packageOffset
 * and packageSize. Later reads go through those two fields and reopen the file each time:
 * ReadPackageBytes and ReadPackageHeader for ranges, and InputPackageBytes for the slice decoder.
 * PackageFileOf and BundleFileOf hand the stream or the decoded bundle over as files, copying a
 * launcher's package into the scratch directory first. A package-stream input keeps packageOffset
 * zero, so the file itself is the stream.
 */
#include "input_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "binding.h"
#include "bundle_format.h"
#include "messages.h"
#include "random_access.h"
#include "resource_tree.h"
#include "slice_decoder.h"

namespace {

constexpr std::size_t COPY_CHUNK = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Finds the launcher's "PACKAGE" 105 resource, preferring the neutral language.
std::string LocatePackageResource(const FileAccess& file, InputFile& input) {
  PeImage image;
  if (std::string error = ParsePeHeaders(file, image); !error.empty()) return error;
  // The header fields are stored before the resources are read, so they stay available when the
  // resource lookup fails.
  input.pe32Plus = image.pe32Plus;
  input.machine = image.machine;
  input.imageSize = image.sizeOfImage;
  std::vector<ResourceLeaf> leaves;
  // Only a header failure becomes ReadInput's error. A resource fault is stored, and the input
  // still counts as a launcher.
  if (std::string error = ReadResourceLeaves(image, file, leaves); !error.empty()) {
    input.resourceFault = error;
    return {};
  }
  const ResourceLeaf* chosen = nullptr;
  for (const ResourceLeaf& leaf : leaves) {
    if (!(leaf.type == PackageType()) || !(leaf.name == ResourceKey::Id(PACKAGE_ID))) continue;
    // The first match is kept unless a neutral (language 0) one appears; of several neutral ones,
    // the last wins.
    if (!chosen || leaf.language == 0) chosen = &leaf;
  }
  if (!chosen) {
    input.resourceFault = "it carries no \"PACKAGE\" 105 resource";
    return {};
  }
  input.packageLanguage = chosen->language;
  input.packageCodePage = chosen->codePage;
  input.packageOffset = chosen->dataOffset;
  input.packageSize = chosen->size;
  return {};
}

// Copies the package stream out of a launcher into `target`, a chunk at a time.
bool CopyPackage(const InputFile& input, const std::string& target) {
  FileAccess in;
  File out(std::fopen(target.c_str(), "wb"));
  if (!in.Open(input.path) || !out) return false;
  std::vector<std::uint8_t> chunk(COPY_CHUNK);
  for (std::uint64_t at = 0; at < input.packageSize;) {
    // Chunks are 1 MiB, so a 2.5 MiB package copies as 1, 1 and 0.5 MiB.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(COPY_CHUNK, input.packageSize - at));
    if (!in.Read(input.packageOffset + at, chunk.data(), count) ||
        std::fwrite(chunk.data(), 1, count, out.get()) != count) {
      return false;
    }
    at += count;
  }
  // The close result is checked for late write errors. On an early return, File closes the stream
  // instead.
  return std::fclose(out.release()) == 0;
}

}  // namespace

const char* KindName(InputKind kind) {
  switch (kind) {
    case InputKind::Launcher: return "launcher";
    case InputKind::Package: return "package stream";
    case InputKind::Bundle: return "bundle archive";
  }
  return "";
}

std::string ReadInput(const std::string& path, InputFile& input) {
  input = InputFile{};
  input.path = path;
  FileAccess file;
  if (!file.Open(path)) return path + ": cannot be read: " + SystemReason();
  input.fileSize = file.Size();
  char magic[3] = {};
  // A file shorter than three bytes reads only what it has. The size checks below keep the zeroed
  // remainder from matching a magic.
  const bool hasMagic = file.Read(0, magic, std::min<std::uint64_t>(file.Size(), sizeof magic));
  if (hasMagic && file.Size() >= 2 && std::memcmp(magic, "MZ", 2) == 0) {
    input.kind = InputKind::Launcher;
    if (std::string error = LocatePackageResource(file, input); !error.empty()) return path + ": " + error;
  } else if (hasMagic && file.Size() >= sizeof BUNDLE_MAGIC && std::memcmp(magic, BUNDLE_MAGIC, sizeof BUNDLE_MAGIC) == 0) {
    input.kind = InputKind::Bundle;
  } else {
    input.kind = InputKind::Package;
    // The whole file is the stream, from offset 0.
    input.packageSize = file.Size();
  }
  return {};
}

bool ReadPackageBytes(const InputFile& input, std::uint64_t at, void* out, std::size_t count) {
  // The order avoids overflow. For example, with size 100, at 90 and count 20, count exceeds the
  // 10 bytes left, so the call returns false.
  if (at > input.packageSize || count > input.packageSize - at) return false;
  FileAccess file;
  return file.Open(input.path) && file.Read(input.packageOffset + at, out, count);
}

bool ReadPackageHeader(const InputFile& input, PackageHeader& header) {
  std::uint8_t bytes[PACKAGE_HEADER_SIZE];
  if (!ReadPackageBytes(input, 0, bytes, sizeof bytes)) return false;
  header = ParsePackageHeader(bytes);
  return true;
}

std::string PackageFileOf(const InputFile& input, const ScratchDirectory& scratch) {
  if (input.kind != InputKind::Launcher) return input.path;
  const std::string packageFile = scratch.File("package.tmp");
  // An existing copy in the same scratch directory is reused, so PackageFileOf followed by
  // BundleFileOf copies the package once.
  if (!std::filesystem::exists(packageFile) && !CopyPackage(input, packageFile)) return {};
  return packageFile;
}

std::string BundleFileOf(const InputFile& input, const ScratchDirectory& scratch, DecodeProgress* progress) {
  if (input.kind == InputKind::Bundle) return input.path;
  const std::string packageFile = PackageFileOf(input, scratch);
  if (packageFile.empty()) return {};
  const std::string bundleFile = scratch.File("bundle.tmp");
  DecodePackage(packageFile.c_str(), bundleFile.c_str(), progress);
  return bundleFile;
}

namespace {

// The input's package stream, read at any place.
class InputPackageBytes : public PackageBytes {
 public:
  explicit InputPackageBytes(const InputFile& input) : input_(input) { open_ = file_.Open(input.path); }
  std::size_t ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) override {
    // Returns 0 when the file is unopened or at is past the end. Otherwise it clips the read to
    // the stream's end: with size 100, at 95 and count 10, it reads 5.
    if (!open_ || at >= input_.packageSize) return 0;
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(count, input_.packageSize - at));
    // A failed read returns 0 rather than a partial count.
    return file_.Read(input_.packageOffset + at, buffer, got) ? got : 0;
  }

 private:
  // This holds a reference, so the InputFile must outlive this object.
  const InputFile& input_;
  FileAccess file_;
  bool open_ = false;
};

// Accepts and drops every byte, so DecodeSlice checks only that the slice decodes.
class Discard : public ByteSink {
 public:
  bool Write(const std::uint8_t*, std::size_t) override { return true; }
};

}  // namespace

bool ReadInputSliceIndex(const InputFile& input, SliceIndex& index) {
  PackageHeader header;
  InputPackageBytes bytes(input);
  // The && order lets ReadSliceIndex run only after the header has been read.
  return ReadPackageHeader(input, header) && ReadSliceIndex(header, bytes, index);
}

bool InputSliceDecodes(const InputFile& input, const SliceIndex& index, std::uint32_t k) {
  InputPackageBytes bytes(input);
  Discard nowhere;
  return DecodeSlice(index, bytes, k, nowhere);
}
