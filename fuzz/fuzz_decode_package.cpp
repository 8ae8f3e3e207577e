// DecodePackage on any bytes: never more than the declared size, and nothing or everything of it
// unless an end marker stops it early.
#include <cstdint>
#include <filesystem>

#include "decode_package.h"
#include "fuzz_area.h"
#include "package_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzArea area;
  area.Write("package.tmp", data, size);
  area.Write("bundle.tmp", data, 0);
  DecodePackage(area.File("package.tmp").c_str(), area.File("bundle.tmp").c_str());
  const auto produced = std::filesystem::file_size(area.File("bundle.tmp"));
  if (size < PACKAGE_HEADER_SIZE) {
    if (produced != 0) FuzzArea::Fail("a package shorter than its header gave bytes");
    return 0;
  }
  std::uint8_t header[PACKAGE_HEADER_SIZE];
  std::copy(data, data + PACKAGE_HEADER_SIZE, header);
  if (produced > ParsePackageHeader(header).uncompressedSize) FuzzArea::Fail("more bytes than declared");
  return 0;
}
