#pragma once

#include <cstdint>
#include <vector>

#include "resource_tree.h"

// One resource to be written into a resource section.
struct ResourceItem {
  ResourceKey type;
  ResourceKey name;
  std::uint16_t language = 0;
  std::uint32_t codePage = 0;
  std::vector<std::uint8_t> data;
};

// Lays out a whole resource section for the image address `sectionRva`: the three directory levels
// (type, name, language) sorted as the loader's binary search needs them (names before numbers,
// names by UTF-16 code unit, numbers ascending), the data entries, the names, then each resource's
// data on an 8-byte boundary. Two items with the same type, name and language: the later one wins.
std::vector<std::uint8_t> BuildResourceSection(std::vector<ResourceItem> items, std::uint32_t sectionRva);
