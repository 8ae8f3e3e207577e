// set_resource_codepage: writes a code page into the data entry of every resource of a Windows
// executable, in place, and brings the image checksum up to date when the file carries one.
// The launcher's build runs it after linking, because GNU windres leaves the field 0.
//
//   set_resource_codepage EXECUTABLE CODE_PAGE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "byte_access.h"
#include "file_bytes.h"
#include "pe_image.h"
#include "resource_tree.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long codePage = argc == 3 ? std::strtoul(argv[2], &end, 10) : 0;
  if (argc != 3 || *argv[2] == '\0' || *end != '\0' || codePage > 0xFFFF) {
    std::fputs("usage: set_resource_codepage EXECUTABLE CODE_PAGE\n", stderr);
    return 2;
  }
  const std::string path = argv[1];
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) {
    std::fprintf(stderr, "set_resource_codepage: cannot read %s\n", path.c_str());
    return 3;
  }
  PeImage image;
  std::vector<ResourceLeaf> leaves;
  std::string error = ParsePeImage(std::move(bytes), image);
  if (error.empty()) error = ReadResourceLeaves(image, leaves);
  if (!error.empty()) {
    std::fprintf(stderr, "set_resource_codepage: %s: %s\n", path.c_str(), error.c_str());
    return 3;
  }
  for (const ResourceLeaf& leaf : leaves) PutU32(image.bytes, leaf.dataEntryOffset + 8, static_cast<std::uint32_t>(codePage));
  if (GetU32(image.bytes, image.ChecksumOffset()) != 0)
    PutU32(image.bytes, image.ChecksumOffset(), ComputePeChecksum(image.bytes, image.ChecksumOffset()));
  if (!ReplaceFileBytes(path, image.bytes)) {
    std::fprintf(stderr, "set_resource_codepage: cannot write %s\n", path.c_str());
    return 4;
  }
  return 0;
}
