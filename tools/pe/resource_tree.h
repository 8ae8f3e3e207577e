#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pe_image.h"

// A resource type or name: a number, or a string (UTF-16, as stored).
struct ResourceKey {
  bool named = false;
  std::uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(std::uint16_t id) { return ResourceKey{false, id, {}}; }
  static ResourceKey Name(std::u16string name) { return ResourceKey{true, 0, std::move(name)}; }
  // The key as text: the number, or the name in ASCII with other characters as '?'.
  std::string Text() const;
};

bool operator==(const ResourceKey& a, const ResourceKey& b);
// The order the resource directory requires: names before numbers, names by their UTF-16 code
// units, numbers ascending.
bool operator<(const ResourceKey& a, const ResourceKey& b);

// One resource: where the directory's three levels (type, name, language) lead, and its data entry.
struct ResourceLeaf {
  ResourceKey type;
  ResourceKey name;
  std::uint16_t language = 0;
  std::uint32_t dataRva = 0;
  std::uint32_t size = 0;
  std::uint32_t codePage = 0;
  std::size_t dataEntryOffset = 0;  // file offset of the 16-byte data entry
  std::size_t dataOffset = 0;       // file offset of the data
};

constexpr std::size_t MAX_RESOURCE_LEAVES = 65536;

// Reads the resource directory of `image` in directory order. An image without resources gives no
// leaves. Returns an empty string, or what is wrong with the directory: anything that does not lie
// inside the resource section, a directory deeper or shallower than three levels, a language given
// by name, more than MAX_RESOURCE_LEAVES resources, or data outside the file.
std::string ReadResourceLeaves(const PeImage& image, std::vector<ResourceLeaf>& leaves);

// The same for an image whose `bytes` hold only its headers, reading the directory from `file`.
std::string ReadResourceLeaves(const PeImage& image, const RandomAccess& file, std::vector<ResourceLeaf>& leaves);
