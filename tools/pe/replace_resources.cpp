#include "replace_resources.h"

#include <algorithm>

#include "byte_access.h"
#include "resource_tree.h"

namespace {

constexpr std::size_t SECTION_HEADER_SIZE = 40;
constexpr std::uint32_t SCN_INITIALIZED_DATA = 0x00000040;
constexpr std::uint32_t SCN_DISCARDABLE = 0x02000000;
constexpr std::uint32_t SCN_READ = 0x40000000;
constexpr std::size_t RELOCATION_DIRECTORY = 5;

// Where a section's file data end; a section without file data (whatever offset it gives) has none.
std::uint64_t RawEnd(const PeSection& s) { return s.rawSize == 0 ? 0 : std::uint64_t{s.rawOffset} + s.rawSize; }

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// File alignment a power of two from 512 to 64 KiB, section alignment a power of two no smaller.
bool ValidAlignments(const PeImage& image) {
  return PowerOfTwo(image.fileAlignment) && image.fileAlignment >= 512 && image.fileAlignment <= 65536 &&
         PowerOfTwo(image.sectionAlignment) && image.sectionAlignment >= image.fileAlignment;
}

// The sections' addresses ascend without overlapping, as the loader requires (a section without a
// virtual size takes its file data's size).
bool SectionsInAddressOrder(const PeImage& image) {
  for (std::size_t i = 1; i < image.sections.size(); ++i) {
    const PeSection& before = image.sections[i - 1];
    const std::uint64_t size = before.virtualSize != 0 ? before.virtualSize : before.rawSize;
    if (image.sections[i].virtualAddress < before.virtualAddress + size) return false;
  }
  return true;
}

// The section that begins at the resource directory, or sections.size() when there is none.
std::string FindResourceSection(const PeImage& image, std::size_t& index) {
  index = image.sections.size();
  if (image.directories.size() <= PE_RESOURCE_DIRECTORY || image.directories[PE_RESOURCE_DIRECTORY].rva == 0) return {};
  const std::uint32_t rva = image.directories[PE_RESOURCE_DIRECTORY].rva;
  for (std::size_t i = 0; i < image.sections.size(); ++i)
    if (image.sections[i].virtualAddress == rva) index = i;
  if (index == image.sections.size()) return "the resources share a section with other data";
  return {};
}

// The sections after `first` must be movable: discardable, laid out in order, and pointed into by
// no data directory but the relocation one.
std::string CheckMovable(const PeImage& image, std::size_t first) {
  for (std::size_t i = first + 1; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    if ((s.characteristics & SCN_DISCARDABLE) == 0)
      return "section " + s.name + " follows the resources and cannot be moved";
    for (std::size_t d = 0; d < image.directories.size(); ++d) {
      const PeDataDirectory& dir = image.directories[d];
      if (d == RELOCATION_DIRECTORY || d == PE_CERTIFICATE_DIRECTORY || dir.rva == 0) continue;
      if (dir.rva >= s.virtualAddress && dir.rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize))
        return "section " + s.name + " follows the resources and holds data the image points to";
    }
  }
  return {};
}

}  // namespace

std::string CollectResources(const PeImage& image, std::vector<ResourceItem>& items) {
  std::vector<ResourceLeaf> leaves;
  if (std::string error = ReadResourceLeaves(image, leaves); !error.empty()) return error;
  items.clear();
  for (const ResourceLeaf& leaf : leaves) {
    const auto begin = image.bytes.begin() + static_cast<std::ptrdiff_t>(leaf.dataOffset);
    items.push_back(ResourceItem{leaf.type, leaf.name, leaf.language, leaf.codePage,
                                 std::vector<std::uint8_t>(begin, begin + leaf.size)});
  }
  return {};
}

std::string ReplaceResources(const PeImage& image, std::vector<ResourceItem> items, std::vector<std::uint8_t>& out,
                             bool& certificateRemoved) {
  const std::vector<std::uint8_t>& in = image.bytes;
  std::size_t r = 0;
  if (std::string error = FindResourceSection(image, r); !error.empty()) return error;
  const bool adding = r == image.sections.size();
  if (image.sections.empty()) return "the image has no sections";
  if (!ValidAlignments(image)) return "the image's file or section alignment is not valid";
  if (!SectionsInAddressOrder(image)) return "the sections overlap or are not in address order";

  // Where the new section goes, and what it replaces: never over the headers or another section.
  const std::size_t opt = image.optionalHeaderOffset;
  const std::uint64_t headersEnd =
      std::max<std::uint64_t>(GetU32(in, opt + 60), image.sectionTableOffset + image.sections.size() * SECTION_HEADER_SIZE);
  if (headersEnd > in.size()) return "the headers' size lies beyond the file";
  PeSection old;
  if (adding) {
    if (image.directories.size() <= PE_RESOURCE_DIRECTORY) return "the header has no resource directory entry";
    // The new section header must fit before the first section's file data, and the new section
    // goes after everything: every section's addresses, the headers with the new section header,
    // and all file data.
    const std::uint64_t tableEnd = image.sectionTableOffset + (image.sections.size() + 1) * SECTION_HEADER_SIZE;
    std::uint64_t firstRaw = in.size();
    std::uint64_t virtualEnd = std::max(headersEnd, tableEnd);
    std::uint64_t end = std::max(headersEnd, tableEnd);
    for (const PeSection& s : image.sections) {
      if (s.rawSize != 0) firstRaw = std::min<std::uint64_t>(firstRaw, s.rawOffset);
      virtualEnd = std::max(virtualEnd, std::uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize));
      end = std::max(end, RawEnd(s));
    }
    if (tableEnd > firstRaw) return "no room in the headers for a resource section";
    if (AlignUp(virtualEnd, image.sectionAlignment) > UINT32_MAX / 2) return "no address room for a resource section";
    old.name = ".rsrc";
    old.virtualAddress = static_cast<std::uint32_t>(AlignUp(virtualEnd, image.sectionAlignment));
    old.rawOffset = static_cast<std::uint32_t>(AlignUp(end, image.fileAlignment));
    old.characteristics = SCN_INITIALIZED_DATA | SCN_READ;
  } else {
    old = image.sections[r];
    if (old.rawOffset < headersEnd) return "the resource section overlaps the headers";
    if (old.rawOffset > in.size()) return "the resource section lies outside the file";
    for (std::size_t i = 0; i < r; ++i)
      if (image.sections[i].rawSize != 0 && RawEnd(image.sections[i]) > old.rawOffset)
        return "the sections' file data are not in order";
    if (std::string error = CheckMovable(image, r); !error.empty()) return error;
  }
  for (std::size_t i = adding ? image.sections.size() : r + 1; i < image.sections.size(); ++i)
    if (image.sections[i].rawSize != 0 && image.sections[i].rawOffset < RawEnd(old))
      return "the sections' file data are not in order";

  // The file's tail after the replaced section's data, without a certificate table.
  std::uint64_t tailEnd = in.size();
  certificateRemoved = false;
  if (image.directories.size() > PE_CERTIFICATE_DIRECTORY && image.directories[PE_CERTIFICATE_DIRECTORY].size != 0) {
    const PeDataDirectory cert = image.directories[PE_CERTIFICATE_DIRECTORY];
    if (cert.rva < RawEnd(old) || std::uint64_t{cert.rva} + cert.size != in.size())
      return "the certificate table is not at the end of the file";
    tailEnd = cert.rva;
    certificateRemoved = true;
  }
  const std::uint64_t tailStart = std::min<std::uint64_t>(RawEnd(old), tailEnd);

  const std::vector<std::uint8_t> section = BuildResourceSection(std::move(items), old.virtualAddress);
  const auto newVirtual = static_cast<std::uint32_t>(section.size());
  const auto newRaw = static_cast<std::uint32_t>(AlignUp(section.size(), image.fileAlignment));
  const std::int64_t fileDelta = std::int64_t{newRaw} - old.rawSize;
  const std::int64_t rvaDelta = static_cast<std::int64_t>(AlignUp(newVirtual, image.sectionAlignment)) -
                                static_cast<std::int64_t>(AlignUp(old.virtualSize, image.sectionAlignment));

  out.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(old.rawOffset <= in.size() ? old.rawOffset : in.size()));
  out.resize(old.rawOffset, 0);
  out.insert(out.end(), section.begin(), section.end());
  out.resize(old.rawOffset + newRaw, 0);
  out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(tailStart), in.begin() + static_cast<std::ptrdiff_t>(tailEnd));

  // Section headers.
  const std::size_t fileHeader = image.optionalHeaderOffset - 20;
  const std::size_t index = adding ? image.sections.size() : r;
  const std::size_t header = image.sectionTableOffset + index * SECTION_HEADER_SIZE;
  if (adding) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(header), out.begin() + static_cast<std::ptrdiff_t>(header + SECTION_HEADER_SIZE), 0);
    std::copy(old.name.begin(), old.name.end(), out.begin() + static_cast<std::ptrdiff_t>(header));
    PutU32(out, header + 12, old.virtualAddress);
    PutU32(out, header + 20, old.rawOffset);
    PutU32(out, header + 36, old.characteristics);
    PutU16(out, fileHeader + 2, static_cast<std::uint16_t>(image.sections.size() + 1));
    const std::uint32_t tableEnd = static_cast<std::uint32_t>(header + SECTION_HEADER_SIZE);
    if (GetU32(out, opt + 60) < tableEnd) PutU32(out, opt + 60, tableEnd);  // SizeOfHeaders covers it
  }
  PutU32(out, header + 8, newVirtual);
  PutU32(out, header + 16, newRaw);
  std::uint32_t imageEnd = static_cast<std::uint32_t>(old.virtualAddress + AlignUp(newVirtual, image.sectionAlignment));
  for (std::size_t i = index + 1; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    const std::size_t at = image.sectionTableOffset + i * SECTION_HEADER_SIZE;
    PutU32(out, at + 12, static_cast<std::uint32_t>(s.virtualAddress + rvaDelta));
    if (s.rawSize != 0) PutU32(out, at + 20, static_cast<std::uint32_t>(s.rawOffset + fileDelta));
    imageEnd = static_cast<std::uint32_t>(s.virtualAddress + rvaDelta + AlignUp(s.virtualSize, image.sectionAlignment));
  }

  // Data directories: the resources, the moved relocations, no certificate table.
  for (std::size_t d = 0; d < image.directories.size(); ++d) {
    const PeDataDirectory& dir = image.directories[d];
    const std::size_t at = image.DirectoryOffset(d);
    if (d == PE_RESOURCE_DIRECTORY) {
      PutU32(out, at, old.virtualAddress);
      PutU32(out, at + 4, newVirtual);
    } else if (d == PE_CERTIFICATE_DIRECTORY) {
      if (certificateRemoved) PutU32(out, at, 0), PutU32(out, at + 4, 0);
    } else if (dir.rva != 0 && !adding && dir.rva >= old.virtualAddress + AlignUp(old.virtualSize, image.sectionAlignment)) {
      PutU32(out, at, static_cast<std::uint32_t>(dir.rva + rvaDelta));
    }
  }

  PutU32(out, opt + 56, imageEnd);  // SizeOfImage
  PutU32(out, opt + 8, static_cast<std::uint32_t>(GetU32(out, opt + 8) + fileDelta));  // SizeOfInitializedData
  const std::uint32_t symbols = GetU32(out, fileHeader + 8);
  if (symbols != 0 && symbols >= tailStart) PutU32(out, fileHeader + 8, static_cast<std::uint32_t>(symbols + fileDelta));
  PutU32(out, image.ChecksumOffset(), ComputePeChecksum(out, image.ChecksumOffset()));
  return {};
}
