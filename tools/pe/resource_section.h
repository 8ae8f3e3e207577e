#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image_pieces.h"
#include "resource_tree.h"

// One resource to be written into a resource section: its data held in memory, or (a package of
// any size) copied from a file when the section is written.
struct ResourceItem {
  ResourceKey type;
  ResourceKey name;
  std::uint16_t language = 0;
  std::uint32_t codePage = 0;
  std::vector<std::uint8_t> data;
  std::optional<ExternalData> external;

  std::uint32_t Size() const { return external ? external->size : static_cast<std::uint32_t>(data.size()); }
};

// Lays out a whole resource section for the image address `sectionRva`: the three directory levels
// (type, name, language) sorted as the loader's binary search needs them (names before numbers,
// names by UTF-16 code unit, numbers ascending), the data entries, the names, then each resource's
// data on an 8-byte boundary. Two items with the same type, name and language: the later one wins.
ImagePieces BuildResourceSectionPieces(const std::vector<ResourceItem>& items, std::uint32_t sectionRva);

// The same for items whose data are all in memory, as bytes.
std::vector<std::uint8_t> BuildResourceSection(const std::vector<ResourceItem>& items, std::uint32_t sectionRva);
