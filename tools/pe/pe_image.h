#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "random_access.h"

// A Windows executable (PE32 or PE32+) with the header fields that the resource tools read and
// write. `bytes` holds the whole file (ParsePeImage) or only its headers (ParsePeHeaders). Every
// offset here is a file offset, checked on parsing to lie inside the file.
struct PeSection {
  std::string name;
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
  std::uint32_t characteristics = 0;
};

struct PeDataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

constexpr std::size_t PE_RESOURCE_DIRECTORY = 2;
constexpr std::size_t PE_CERTIFICATE_DIRECTORY = 4;

struct PeImage {
  std::vector<std::uint8_t> bytes;
  std::uint64_t fileSize = 0;
  bool pe32Plus = false;
  std::uint16_t machine = 0;
  std::size_t optionalHeaderOffset = 0;
  std::size_t sectionTableOffset = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t sizeOfImage = 0;
  std::vector<PeSection> sections;
  std::vector<PeDataDirectory> directories;

  std::size_t ChecksumOffset() const { return optionalHeaderOffset + 64; }
  std::size_t DirectoryOffset(std::size_t index) const {
    return optionalHeaderOffset + (pe32Plus ? 112 : 96) + 8 * index;
  }
};

// Parses `bytes` as a PE image. Returns an empty string, or what is wrong with the file.
std::string ParsePeImage(std::vector<std::uint8_t> bytes, PeImage& image);

// Reads and parses only the headers of the executable in `file` (up to the end of its section
// table); `image.bytes` then holds just those.
std::string ParsePeHeaders(const RandomAccess& file, PeImage& image);

// The file offset of `size` bytes at `rva`, when they lie wholly in one section's file data.
bool RvaToOffset(const PeImage& image, std::uint32_t rva, std::uint32_t size, std::size_t& offset);

// The image checksum as the loader computes it: 16-bit one's-complement sum of the file with the
// checksum field taken as zero, plus the file length.
std::uint32_t ComputePeChecksum(const std::vector<std::uint8_t>& bytes, std::size_t checksumOffset);
