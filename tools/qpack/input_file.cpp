/*
 * Reads a whole input file into memory and classifies it by its first bytes. "MZ" marks a
 * launcher, whose PE image is parsed and whose package resource is copied into input.package. The
 * bundle magic marks a bundle archive, and anything else is taken as a package stream. DecodeInput
 * then writes the package into a scratch directory and runs DecodePackage there to fill
 * input.bundle.
 */
#include "input_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "binding.h"
#include "bundle_format.h"
#include "file_bytes.h"
#include "resource_tree.h"
#include "scratch_directory.h"

namespace {

bool StartsWith(const std::vector<std::uint8_t>& bytes, const char* magic, std::size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

// Takes the launcher's "PACKAGE" 105 resource, preferring the neutral language.
std::string TakePackageResource(InputFile& input) {
  std::vector<ResourceLeaf> leaves;
  if (std::string error = ReadResourceLeaves(input.image, leaves); !error.empty()) return error;
  const ResourceLeaf* chosen = nullptr;
  for (const ResourceLeaf& leaf : leaves) {
    if (!(leaf.type == PackageType()) || !(leaf.name == ResourceKey::Id(PACKAGE_ID))) continue;
    // The first match is kept unless a neutral one appears. For example, languages 1033 then 0
    // pick 0. Of several neutral ones, the last wins.
    if (!chosen || leaf.language == 0) chosen = &leaf;
  }
  if (!chosen) return "it carries no \"PACKAGE\" 105 resource";
  input.packageLanguage = chosen->language;
  input.packageCodePage = chosen->codePage;
  // dataOffset is used as a byte offset into the image's file bytes.
  const auto begin = input.image.bytes.begin() + static_cast<std::ptrdiff_t>(chosen->dataOffset);
  input.package.assign(begin, begin + chosen->size);
  return {};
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

PackageHeader HeaderOf(const std::vector<std::uint8_t>& package) {
  std::uint8_t bytes[PACKAGE_HEADER_SIZE];
  // No length check is made here, so the caller must guarantee PACKAGE_HEADER_SIZE bytes.
  std::copy(package.begin(), package.begin() + PACKAGE_HEADER_SIZE, bytes);
  return ParsePackageHeader(bytes);
}

std::string ReadInput(const std::string& path, InputFile& input) {
  // The reset keeps fields from an earlier call from surviving into this one.
  input = InputFile{};
  input.path = path;
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return path + ": cannot be read";
  if (StartsWith(bytes, "MZ", 2)) {
    input.kind = InputKind::Launcher;
    if (std::string error = ParsePeImage(std::move(bytes), input.image); !error.empty()) return path + ": " + error;
    // A resource fault is stored, not returned, so a launcher with a bad resource directory still
    // reads successfully.
    input.resourceFault = TakePackageResource(input);
  } else if (StartsWith(bytes, BUNDLE_MAGIC, sizeof BUNDLE_MAGIC)) {
    input.kind = InputKind::Bundle;
    input.bundle = std::move(bytes);
  } else {
    input.kind = InputKind::Package;
    input.package = std::move(bytes);
  }
  return {};
}

void DecodeInput(InputFile& input, const DecodeProgress& progress) {
  // A bundle input already holds its archive in input.bundle.
  if (input.kind == InputKind::Bundle) return;
  ScratchDirectory scratch;
  const std::string packageFile = scratch.File("package.tmp");
  const std::string bundleFile = scratch.File("bundle.tmp");
  if (!WriteFileBytes(packageFile, input.package)) throw std::runtime_error("cannot write into " + scratch.path().string());
  DecodePackage(packageFile.c_str(), bundleFile.c_str(), progress);
  // If the result cannot be read back, the bundle is left empty; the scratch directory and both
  // files go when the function returns.
  if (!ReadFileBytes(bundleFile, input.bundle)) input.bundle.clear();
}
