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
// Resources larger than this stay in their file when an image's resources are collected.
constexpr std::uint32_t LARGE_RESOURCE_SIZE = 1u << 20;
// The resource section's data start on a page boundary in the file, so that a loader can map them
// from the file (Wine reads a section whose file offset is not page-aligned into private memory:
// a launcher would hold its whole package twice).
constexpr std::uint32_t RESOURCE_FILE_ALIGNMENT = 4096;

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
  return CollectResources(image, BytesAccess(image.bytes), {}, items);
}

std::string CollectResources(const PeImage& image, const RandomAccess& file, const std::string& path,
                             std::vector<ResourceItem>& items) {
  std::vector<ResourceLeaf> leaves;
  if (std::string error = ReadResourceLeaves(image, file, leaves); !error.empty()) return error;
  items.clear();
  for (const ResourceLeaf& leaf : leaves) {
    ResourceItem item{leaf.type, leaf.name, leaf.language, leaf.codePage, {}, std::nullopt};
    if (!path.empty() && leaf.size > LARGE_RESOURCE_SIZE) {
      item.external = ExternalData{path, leaf.dataOffset, leaf.size};
    } else {
      item.data.resize(leaf.size);
      if (!file.Read(leaf.dataOffset, item.data.data(), item.data.size()))
        return "the data of resource " + leaf.type.Text() + "/" + leaf.name.Text() + " cannot be read";
    }
    items.push_back(std::move(item));
  }
  return {};
}

std::string ReplaceResourcesInPieces(const PeImage& image, const std::vector<ResourceItem>& items, ImagePieces& out,
                                     bool& certificateRemoved) {
  return ReplaceResourcesInPieces(image, BytesAccess(image.bytes), items, out, certificateRemoved);
}

std::string ReplaceResourcesInPieces(const PeImage& image, const RandomAccess& file,
                                     const std::vector<ResourceItem>& items, ImagePieces& out,
                                     bool& certificateRemoved) {
  // The headers are in memory; the rest of the file is read where it is needed.
  const std::vector<std::uint8_t>& headers = image.bytes;
  const std::uint64_t fileSize = file.Size();
  std::size_t r = 0;
  if (std::string error = FindResourceSection(image, r); !error.empty()) return error;
  const bool adding = r == image.sections.size();
  if (image.sections.empty()) return "the image has no sections";
  if (!ValidAlignments(image)) return "the image's file or section alignment is not valid";
  if (!SectionsInAddressOrder(image)) return "the sections overlap or are not in address order";
  const std::uint32_t resourceAlignment = std::max(image.fileAlignment, RESOURCE_FILE_ALIGNMENT);

  // The bytes of the file that are kept: all of it but a certificate table, which must end the file.
  std::uint64_t keptEnd = fileSize;
  certificateRemoved = false;
  if (image.directories.size() > PE_CERTIFICATE_DIRECTORY && image.directories[PE_CERTIFICATE_DIRECTORY].size != 0) {
    const PeDataDirectory cert = image.directories[PE_CERTIFICATE_DIRECTORY];
    if (std::uint64_t{cert.rva} + cert.size != fileSize) return "the certificate table is not at the end of the file";
    keptEnd = cert.rva;
    certificateRemoved = true;
  }

  // Where the new section goes, and what it replaces: never over the headers or another section.
  const std::size_t opt = image.optionalHeaderOffset;
  if (!InRange(headers, opt + 60, 4)) return "the optional header is cut short";
  const std::uint64_t headersEnd =
      std::max<std::uint64_t>(GetU32(headers, opt + 60), image.sectionTableOffset + image.sections.size() * SECTION_HEADER_SIZE);
  if (headersEnd > fileSize) return "the headers' size lies beyond the file";
  PeSection old;
  std::uint64_t newRawOffset = 0;
  if (adding) {
    if (image.directories.size() <= PE_RESOURCE_DIRECTORY) return "the header has no resource directory entry";
    // The new section header must fit before the first section's file data, and the new section
    // goes after everything: every section's addresses, the headers with the new section header,
    // and every byte of the file that is kept.
    const std::uint64_t tableEnd = image.sectionTableOffset + (image.sections.size() + 1) * SECTION_HEADER_SIZE;
    std::uint64_t firstRaw = fileSize;
    std::uint64_t virtualEnd = std::max(headersEnd, tableEnd);
    std::uint64_t end = std::max({headersEnd, tableEnd, keptEnd});
    for (const PeSection& s : image.sections) {
      if (s.rawSize != 0) firstRaw = std::min<std::uint64_t>(firstRaw, s.rawOffset);
      virtualEnd = std::max(virtualEnd, std::uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize));
      end = std::max(end, RawEnd(s));
    }
    if (tableEnd > firstRaw) return "no room in the headers for a resource section";
    if (AlignUp(virtualEnd, image.sectionAlignment) > UINT32_MAX / 2) return "no address room for a resource section";
    old.name = ".rsrc";
    old.virtualAddress = static_cast<std::uint32_t>(AlignUp(virtualEnd, image.sectionAlignment));
    old.rawOffset = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, fileSize));
    old.characteristics = SCN_INITIALIZED_DATA | SCN_READ;
    newRawOffset = AlignUp(end, resourceAlignment);
  } else {
    old = image.sections[r];
    if (old.rawOffset < headersEnd) return "the resource section overlaps the headers";
    if (old.rawOffset > fileSize) return "the resource section lies outside the file";
    for (std::size_t i = 0; i < r; ++i)
      if (image.sections[i].rawSize != 0 && RawEnd(image.sections[i]) > old.rawOffset)
        return "the sections' file data are not in order";
    if (std::string error = CheckMovable(image, r); !error.empty()) return error;
    if (certificateRemoved && keptEnd < RawEnd(old)) return "the certificate table is not at the end of the file";
    newRawOffset = AlignUp(old.rawOffset, resourceAlignment);
  }
  for (std::size_t i = adding ? image.sections.size() : r + 1; i < image.sections.size(); ++i)
    if (image.sections[i].rawSize != 0 && image.sections[i].rawOffset < RawEnd(old))
      return "the sections' file data are not in order";

  // The file's tail after the replaced section's data (nothing after an added one).
  const std::uint64_t tailStart = adding ? keptEnd : std::min<std::uint64_t>(RawEnd(old), keptEnd);

  const ImagePieces section = BuildResourceSectionPieces(items, old.virtualAddress);
  if (std::uint64_t{old.virtualAddress} + AlignUp(section.Size(), image.sectionAlignment) > UINT32_MAX ||
      newRawOffset + AlignUp(section.Size(), image.fileAlignment) > UINT32_MAX) {
    return "the resources are too large for an executable";
  }
  const auto newVirtual = static_cast<std::uint32_t>(section.Size());
  const auto newRaw = static_cast<std::uint32_t>(AlignUp(section.Size(), image.fileAlignment));
  // How far everything after the section moves in the file and in the image.
  const std::int64_t fileDelta = static_cast<std::int64_t>(newRawOffset + newRaw) -
                                 static_cast<std::int64_t>(std::max<std::uint64_t>(RawEnd(old), tailStart));
  const std::int64_t rvaDelta = static_cast<std::int64_t>(AlignUp(newVirtual, image.sectionAlignment)) -
                                static_cast<std::int64_t>(AlignUp(old.virtualSize, image.sectionAlignment));

  // Everything before the section, with the headers patched below.
  std::vector<std::uint8_t> front(old.rawOffset);
  if (!file.Read(0, front.data(), front.size())) return "the file cannot be read";
  front.resize(static_cast<std::size_t>(newRawOffset), 0);

  // Section headers.
  const std::size_t fileHeader = image.optionalHeaderOffset - 20;
  const std::size_t index = adding ? image.sections.size() : r;
  const std::size_t header = image.sectionTableOffset + index * SECTION_HEADER_SIZE;
  if (adding) {
    std::fill(front.begin() + static_cast<std::ptrdiff_t>(header), front.begin() + static_cast<std::ptrdiff_t>(header + SECTION_HEADER_SIZE), 0);
    std::copy(old.name.begin(), old.name.end(), front.begin() + static_cast<std::ptrdiff_t>(header));
    PutU32(front, header + 12, old.virtualAddress);
    PutU32(front, header + 36, old.characteristics);
    PutU16(front, fileHeader + 2, static_cast<std::uint16_t>(image.sections.size() + 1));
    const std::uint32_t tableEnd = static_cast<std::uint32_t>(header + SECTION_HEADER_SIZE);
    if (GetU32(front, opt + 60) < tableEnd) PutU32(front, opt + 60, tableEnd);  // SizeOfHeaders covers it
  }
  PutU32(front, header + 8, newVirtual);
  PutU32(front, header + 16, newRaw);
  PutU32(front, header + 20, static_cast<std::uint32_t>(newRawOffset));
  std::uint32_t imageEnd = static_cast<std::uint32_t>(old.virtualAddress + AlignUp(newVirtual, image.sectionAlignment));
  for (std::size_t i = index + 1; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    const std::size_t at = image.sectionTableOffset + i * SECTION_HEADER_SIZE;
    PutU32(front, at + 12, static_cast<std::uint32_t>(s.virtualAddress + rvaDelta));
    if (s.rawSize != 0) PutU32(front, at + 20, static_cast<std::uint32_t>(s.rawOffset + fileDelta));
    imageEnd = static_cast<std::uint32_t>(s.virtualAddress + rvaDelta + AlignUp(s.virtualSize, image.sectionAlignment));
  }

  // Data directories: the resources, the moved relocations, no certificate table.
  for (std::size_t d = 0; d < image.directories.size(); ++d) {
    const PeDataDirectory& dir = image.directories[d];
    const std::size_t at = image.DirectoryOffset(d);
    if (d == PE_RESOURCE_DIRECTORY) {
      PutU32(front, at, old.virtualAddress);
      PutU32(front, at + 4, newVirtual);
    } else if (d == PE_CERTIFICATE_DIRECTORY) {
      if (certificateRemoved) PutU32(front, at, 0), PutU32(front, at + 4, 0);
    } else if (dir.rva != 0 && !adding && dir.rva >= old.virtualAddress + AlignUp(old.virtualSize, image.sectionAlignment)) {
      PutU32(front, at, static_cast<std::uint32_t>(dir.rva + rvaDelta));
    }
  }

  PutU32(front, opt + 56, imageEnd);  // SizeOfImage
  const std::int64_t initializedDelta = std::int64_t{newRaw} - old.rawSize;
  PutU32(front, opt + 8, static_cast<std::uint32_t>(GetU32(front, opt + 8) + initializedDelta));  // SizeOfInitializedData
  const std::uint32_t symbols = GetU32(front, fileHeader + 8);
  if (symbols != 0 && symbols >= tailStart) PutU32(front, fileHeader + 8, static_cast<std::uint32_t>(symbols + fileDelta));
  PutU32(front, image.ChecksumOffset(), 0);  // set when the pieces are written

  out = ImagePieces{};
  out.Append(front);
  out.AppendAll(section);
  out.AppendZeros(newRaw - newVirtual);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(keptEnd - tailStart));
  if (!file.Read(tailStart, tail.data(), tail.size())) return "the file cannot be read";
  out.Append(tail);
  return {};
}

std::string ReplaceResources(const PeImage& image, const std::vector<ResourceItem>& items,
                             std::vector<std::uint8_t>& out, bool& certificateRemoved) {
  ImagePieces pieces;
  if (std::string error = ReplaceResourcesInPieces(image, items, pieces, certificateRemoved); !error.empty()) return error;
  return FlattenImagePieces(pieces, image.ChecksumOffset(), out);
}
