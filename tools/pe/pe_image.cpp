/*
 * Reads the layout of a PE executable: the DOS header's pointer to the PE signature, the file
 * header, the optional header's alignments, image size and data directories, and the section
 * table. ParseLayout checks all of this on a byte prefix. ParsePeImage gives it a whole file held
 * in memory. ParsePeHeaders first reads a few fields through RandomAccess to learn where the
 * headers end, then reads only that far. RvaToOffset maps addresses through the parsed sections to
 * file offsets.
 */
#include "pe_image.h"

#include <algorithm>
#include <utility>

#include "byte_access.h"
#include "image_pieces.h"

namespace {

constexpr std::uint16_t DOS_MAGIC = 0x5A4D;          // "MZ"
constexpr std::uint32_t PE_SIGNATURE = 0x00004550;   // "PE\0\0"
constexpr std::uint16_t PE32_MAGIC = 0x10B;
constexpr std::uint16_t PE32_PLUS_MAGIC = 0x20B;
constexpr std::size_t FILE_HEADER_SIZE = 20;
constexpr std::size_t SECTION_HEADER_SIZE = 40;
constexpr std::uint32_t MAX_DIRECTORIES = 16;

// Parses the headers in `b`, a prefix of a file of `fileSize` bytes.
std::string ParseLayout(const std::vector<std::uint8_t>& b, std::uint64_t fileSize, PeImage& image) {
  // The DOS header is 64 bytes; at 0x3C it holds the file offset of the PE signature.
  if (!InRange(b, 0, 64) || GetU16(b, 0) != DOS_MAGIC) return "not an executable (no MZ header)";
  const std::uint32_t peOffset = GetU32(b, 0x3C);
  if (!InRange(b, peOffset, 4 + FILE_HEADER_SIZE) || GetU32(b, peOffset) != PE_SIGNATURE)
    return "not a PE executable (no PE signature)";

  // Fields of the file header: machine at +0, section count at +2, optional header size at +16.
  const std::size_t fileHeader = peOffset + 4;
  image.machine = GetU16(b, fileHeader);
  const std::uint16_t sectionCount = GetU16(b, fileHeader + 2);
  const std::uint16_t optionalSize = GetU16(b, fileHeader + 16);
  image.optionalHeaderOffset = fileHeader + FILE_HEADER_SIZE;
  const std::size_t opt = image.optionalHeaderOffset;
  // The optional header must be at least 2 bytes, for its magic, and must lie wholly within the
  // bytes.
  if (!InRange(b, opt, optionalSize) || optionalSize < 2) return "the optional header is cut short";

  const std::uint16_t magic = GetU16(b, opt);
  if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC) return "unknown optional header kind";
  image.pe32Plus = magic == PE32_PLUS_MAGIC;
  // The directory count sits at 92 in PE32 and at 108 in PE32+. PE32+ drops BaseOfData and widens
  // ImageBase and the four stack and heap sizes to 8 bytes, a net shift of 16.
  const std::size_t countField = opt + (image.pe32Plus ? 108 : 92);
  if (countField + 4 > opt + optionalSize) return "the optional header is cut short";
  // These three offsets are the same in both kinds.
  image.sectionAlignment = GetU32(b, opt + 32);
  image.fileAlignment = GetU32(b, opt + 36);
  image.sizeOfImage = GetU32(b, opt + 56);
  const std::uint32_t directoryCount = GetU32(b, countField);
  // More than 16 entries is refused, as is a count whose end, as placed by DirectoryOffset, runs
  // past the optional header.
  if (directoryCount > MAX_DIRECTORIES || image.DirectoryOffset(directoryCount) > opt + optionalSize)
    return "bad data directory count";
  for (std::uint32_t i = 0; i < directoryCount; ++i)
    image.directories.push_back({GetU32(b, image.DirectoryOffset(i)), GetU32(b, image.DirectoryOffset(i) + 4)});

  // The section table follows the declared optional header size, not the last directory entry.
  image.sectionTableOffset = opt + optionalSize;
  // The count is widened to 64 bits, so 65535 × 40 cannot overflow.
  if (!InRange(b, image.sectionTableOffset, std::uint64_t{sectionCount} * SECTION_HEADER_SIZE))
    return "the section table is cut short";
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::size_t at = image.sectionTableOffset + i * SECTION_HEADER_SIZE;
    PeSection section;
    // Names are up to 8 null-padded bytes; a full 8-byte name has no terminator.
    for (std::size_t c = 0; c < 8 && b[at + c] != 0; ++c) section.name += static_cast<char>(b[at + c]);
    section.virtualSize = GetU32(b, at + 8);
    section.virtualAddress = GetU32(b, at + 12);
    section.rawSize = GetU32(b, at + 16);
    section.rawOffset = GetU32(b, at + 20);
    section.characteristics = GetU32(b, at + 36);
    // Checked against fileSize rather than against b, so a header-only prefix still tests sections
    // against the whole file; the subtraction form cannot overflow. Sections without raw data are
    // not checked.
    if (section.rawSize != 0 && (section.rawOffset > fileSize || section.rawSize > fileSize - section.rawOffset))
      return "section " + section.name + " lies outside the file";
    image.sections.push_back(section);
  }
  return {};
}

}  // namespace

std::string ParsePeImage(std::vector<std::uint8_t> bytes, PeImage& image) {
  // The reset means a failed parse leaves nothing from an earlier image.
  image = PeImage{};
  image.fileSize = bytes.size();
  std::string error = ParseLayout(bytes, bytes.size(), image);
  // The bytes are kept even on error, together with whatever fields were filled before the
  // failure.
  image.bytes = std::move(bytes);
  return error;
}

std::string ParsePeHeaders(const RandomAccess& file, PeImage& image) {
  image = PeImage{};
  image.fileSize = file.Size();
  // The headers end with the section table, whose place and size the first headers give.
  std::uint32_t peOffset = 0;
  std::uint16_t optionalSize = 0, sectionCount = 0;
  // If the first fields cannot be read, at most 64 bytes are read, and ParseLayout reports what is
  // missing.
  std::uint64_t end = std::min<std::uint64_t>(file.Size(), 64);
  // After the 4-byte signature, the section count is at peOffset+6 and the optional header size at
  // peOffset+20.
  if (file.U32(0x3C, peOffset) && file.U16(std::uint64_t{peOffset} + 6, sectionCount) &&
      file.U16(std::uint64_t{peOffset} + 20, optionalSize)) {
    // The end of the section table. Example: peOffset 0x80, a 240-byte optional header and 5
    // sections give 128+4+20+240+200 = 592.
    end = std::uint64_t{peOffset} + 4 + FILE_HEADER_SIZE + optionalSize + std::uint64_t{sectionCount} * SECTION_HEADER_SIZE;
  }
  // Clamped to the file size, so a truncated file is read as far as it goes and ParseLayout
  // reports it as cut short.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(end, file.Size())));
  if (!file.Read(0, head.data(), head.size())) return "cannot be read";
  std::string error = ParseLayout(head, file.Size(), image);
  image.bytes = std::move(head);
  return error;
}

// Returns the first section, in table order, whose raw data holds all of rva to rva+size. Example:
// a section at 0x1000 with raw offset 0x400 maps rva 0x1010, size 8, to offset 0x410.
bool RvaToOffset(const PeImage& image, std::uint32_t rva, std::uint32_t size, std::size_t& offset) {
  for (const PeSection& s : image.sections) {
    const std::uint64_t start = s.virtualAddress;
    if (rva < start) continue;
    const std::uint64_t into = rva - start;
    // Uses the raw size, not the virtual size, because bytes that exist only in memory have no
    // file offset.
    if (into + size > s.rawSize) continue;
    offset = static_cast<std::size_t>(s.rawOffset + into);
    return true;
  }
  return false;
}

// The whole file in a single Add call gives the same result as PeChecksum fed in chunks.
std::uint32_t ComputePeChecksum(const std::vector<std::uint8_t>& bytes, std::size_t checksumOffset) {
  PeChecksum checksum(checksumOffset);
  checksum.Add(bytes.data(), bytes.size());
  return checksum.Value();
}
