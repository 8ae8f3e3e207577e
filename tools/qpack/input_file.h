#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode_package.h"
#include "package_header.h"
#include "pe_image.h"

// What a file given to list, verify, extract or info holds: a launcher executable (its "PACKAGE"
// 105 resource is the package stream), a package stream, or a bundle archive.
enum class InputKind { Launcher, Package, Bundle };

struct InputFile {
  std::string path;
  InputKind kind = InputKind::Package;
  PeImage image;                       // a launcher's
  std::string resourceFault;           // a launcher's resource directory or package lookup fault
  std::uint16_t packageLanguage = 0;   // a launcher's: the package resource's language
  std::uint32_t packageCodePage = 0;   // and its code page
  std::vector<std::uint8_t> package;   // the package stream (launcher or package)
  std::vector<std::uint8_t> bundle;    // the bundle archive: the file itself, or decoded
};

const char* KindName(InputKind kind);

// The header of a package stream of at least PACKAGE_HEADER_SIZE bytes.
PackageHeader HeaderOf(const std::vector<std::uint8_t>& package);

// Reads `path` and tells what it holds. Returns an empty string, or why it cannot be read.
std::string ReadInput(const std::string& path, InputFile& input);

// Decodes the package stream into `input.bundle` with the launcher's own DecodePackage (through
// files in a scratch directory), so the result is what a launcher would write.
void DecodeInput(InputFile& input, const DecodeProgress& progress);
