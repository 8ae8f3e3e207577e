/*
 * Builds in memory a minimal PE image by writing the DOS header pointer, the file header, the
 * optional header and the section table at fixed offsets into a zeroed buffer. The layout never
 * varies: a header page, a 512-byte .text page at file offset 0x200 and RVA 0x1000, and, only when
 * resource bytes are given, a .rsrc section at file offset 0x400 and RVA SYNTHETIC_RESOURCE_RVA.
 * PutSection writes one 40-byte section header.
 */
#include "synthetic_image.h"

#include <algorithm>
#include <cstring>

#include "byte_access.h"

namespace testing_support {

namespace {

constexpr std::uint32_t PE_OFFSET = 0x40;
constexpr std::uint32_t FILE_ALIGNMENT = 0x200;
constexpr std::uint32_t SECTION_ALIGNMENT = 0x1000;
constexpr std::uint32_t HEADERS_SIZE = 0x200;

std::uint32_t Aligned(std::uint32_t value, std::uint32_t alignment) {
  return static_cast<std::uint32_t>(AlignUp(value, alignment));
}

// The name is copied without its terminator into the eight-byte name field, so it must be at most
// eight characters; the rest of the field stays zero from the zeroed buffer. Offsets 8, 12, 16, 20
// and 36 are VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData and Characteristics.
void PutSection(std::vector<std::uint8_t>& image, std::size_t at, const char* name, std::uint32_t virtualSize,
                std::uint32_t rva, std::uint32_t rawSize, std::uint32_t rawOffset, std::uint32_t characteristics) {
  std::copy(name, name + std::strlen(name), image.begin() + static_cast<std::ptrdiff_t>(at));
  PutU32(image, at + 8, virtualSize);
  PutU32(image, at + 12, rva);
  PutU32(image, at + 16, rawSize);
  PutU32(image, at + 20, rawOffset);
  PutU32(image, at + 36, characteristics);
}

}  // namespace

std::vector<std::uint8_t> MakeSyntheticImage(bool pe32Plus, const std::vector<std::uint8_t>& resourceSection) {
  const bool hasResources = !resourceSection.empty();
  const auto resourceSize = static_cast<std::uint32_t>(resourceSection.size());
  const std::uint32_t resourceRaw = Aligned(resourceSize, FILE_ALIGNMENT);
  // Header page, .text page and the resource bytes rounded to FILE_ALIGNMENT, all zero-filled so
  // every field not written below reads as zero.
  std::vector<std::uint8_t> image(HEADERS_SIZE + FILE_ALIGNMENT + resourceRaw, 0);

  image[0] = 'M';
  image[1] = 'Z';
  PutU32(image, 0x3C, PE_OFFSET);
  // The "PE\0\0" signature goes at the offset that 0x3C points to.
  PutU32(image, PE_OFFSET, 0x00004550);
  const std::size_t file = PE_OFFSET + 4;
  const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
  PutU16(image, file, pe32Plus ? 0x8664 : 0x014C);
  PutU16(image, file + 2, hasResources ? 2 : 1);
  PutU16(image, file + 16, optionalSize);
  PutU16(image, file + 18, pe32Plus ? 0x0022 : 0x0102);

  const std::size_t opt = file + 20;
  PutU16(image, opt, pe32Plus ? 0x20B : 0x10B);
  PutU32(image, opt + 16, 0x1000);  // entry point
  PutU32(image, opt + 32, SECTION_ALIGNMENT);
  PutU32(image, opt + 36, FILE_ALIGNMENT);
  PutU16(image, opt + 40, 6);  // operating system version 6.0
  PutU16(image, opt + 48, 6);  // subsystem version 6.0
  // SizeOfImage: without resources, 0x2000 ends just after the .text page at 0x1000; with them, it
  // is the resource RVA plus the resource size rounded to SECTION_ALIGNMENT.
  const std::uint32_t imageEnd = hasResources ? SYNTHETIC_RESOURCE_RVA + Aligned(resourceSize, SECTION_ALIGNMENT) : 0x2000;
  PutU32(image, opt + 56, imageEnd);
  PutU32(image, opt + 60, HEADERS_SIZE);
  PutU16(image, opt + 68, 2);  // Windows GUI
  // The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one; the
  // dword just before them is the directory count.
  const std::size_t directories = opt + (pe32Plus ? 112 : 96);
  PutU32(image, directories - 4, 16);
  if (hasResources) {
    // Directory entry 2, eight bytes per entry, is the resource directory, which points at the
    // .rsrc section.
    PutU32(image, directories + 8 * 2, SYNTHETIC_RESOURCE_RVA);
    PutU32(image, directories + 8 * 2 + 4, resourceSize);
  }

  const std::size_t sections = opt + optionalSize;
  PutSection(image, sections, ".text", FILE_ALIGNMENT, 0x1000, FILE_ALIGNMENT, HEADERS_SIZE, 0x60000020);
  if (hasResources) {
    // The second section header follows the first 40 bytes on, and its raw data starts right after
    // the .text page, where the resource bytes are copied.
    PutSection(image, sections + 40, ".rsrc", resourceSize, SYNTHETIC_RESOURCE_RVA, resourceRaw,
               HEADERS_SIZE + FILE_ALIGNMENT, 0x40000040);
    std::copy(resourceSection.begin(), resourceSection.end(), image.begin() + HEADERS_SIZE + FILE_ALIGNMENT);
  }
  return image;
}

}  // namespace testing_support
