// DecodePackage (the unpacking pipeline without extraction) on any bytes: exactly the declared
// size or nothing. The header's dictionary and output sizes are folded below
// 16 MiB first: gigabyte windows only cost time here (the unit tests cover them).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "decode_package.h"
#include "fuzz_area.h"
#include "package_header.h"

namespace {

constexpr std::uint64_t SIZE_LIMIT = 16u << 20;

void FoldBelowLimit(std::uint8_t* field, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | field[i];
  value %= SIZE_LIMIT + 1;
  for (int i = 0; i < bytes; ++i) field[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  static const FuzzArea area;
  std::vector<std::uint8_t> bytes(input, input + size);
  if (size >= PACKAGE_HEADER_SIZE) {
    FoldBelowLimit(&bytes[1], 4);
    FoldBelowLimit(&bytes[5], 8);
  }
  const std::uint8_t* data = bytes.data();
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
  if (produced != 0 && produced != ParsePackageHeader(header).uncompressedSize) FuzzArea::Fail("not nothing, not the declared size");
  return 0;
}
