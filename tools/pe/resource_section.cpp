/*
 * Builds a resource section from a list of items. The items are sorted into nested maps keyed by
 * type, name and language, and std::map with ResourceKey's operator< gives the order the loader
 * searches in. SectionLayout's constructor sums the size of every table, data entry and name, then
 * allocates the directory zero-filled. Write then fills it in one pass and hands out offsets in
 * the same order the sizes were summed. The result is the directory bytes followed by each
 * resource's data, in the order their data entries were written.
 */
#include "resource_section.h"

#include <algorithm>
#include <map>

#include "byte_access.h"

namespace {

constexpr std::uint32_t HIGH_BIT = 0x80000000u;
constexpr std::size_t TABLE_HEADER_SIZE = 16;
constexpr std::size_t ENTRY_SIZE = 8;
constexpr std::size_t DATA_ENTRY_SIZE = 16;
constexpr std::size_t DATA_ALIGNMENT = 8;

using LanguageMap = std::map<std::uint16_t, const ResourceItem*>;
using NameMap = std::map<ResourceKey, LanguageMap>;
using TypeMap = std::map<ResourceKey, NameMap>;

// A 16-byte header, then 8 bytes per entry: 3 entries take 16 + 24 = 40 bytes.
std::size_t TableSize(std::size_t entries) { return TABLE_HEADER_SIZE + entries * ENTRY_SIZE; }

// Writes the section in one pass over the sorted tree, with every offset known in advance.
class SectionLayout {
 public:
  // The regions are laid out in order: all tables, then all data entries, then the names, then
  // data from an 8-byte boundary. For one numeric type, one numeric name and one language, the
  // tables take 3 * 24 = 72 bytes. The data entry then sits at 72, names would start at 88, and
  // data start at AlignUp(88, 8) = 88.
  explicit SectionLayout(const TypeMap& types) : types_(types) {
    std::size_t tables = TableSize(types.size());
    std::size_t leaves = 0;
    std::size_t names = 0;
    for (const auto& [type, nameMap] : types) {
      names += NameSize(type);
      tables += TableSize(nameMap.size());
      for (const auto& [name, languages] : nameMap) {
        names += NameSize(name);
        tables += TableSize(languages.size());
        leaves += languages.size();
      }
    }
    nextTable_ = 0;
    nextDataEntry_ = tables;
    nextName_ = tables + leaves * DATA_ENTRY_SIZE;
    nextData_ = AlignUp(nextName_ + names, DATA_ALIGNMENT);
    // Only the directory is held here. The resources' data are appended later as separate pieces,
    // so nextData_ only tracks their offsets.
    bytes_.assign(static_cast<std::size_t>(nextData_), 0);
  }

  // The directory, then every resource's data in the order of their data entries.
  ImagePieces Write(std::uint32_t sectionRva) {
    sectionRva_ = sectionRva;
    // nextTable_ starts at 0, so the root lands at offset 0. Each later Table call takes the next
    // slot, and placing tables breadth-first uses up exactly the table space summed in the
    // constructor.
    const std::size_t root = Table(types_.size(), CountNamed(types_));
    std::size_t entry = root + TABLE_HEADER_SIZE;
    // Tables are placed breadth-first: the root, then every name table, then every language table.
    std::vector<std::pair<std::size_t, const NameMap*>> nameTables;
    for (const auto& [type, nameMap] : types_) {
      const std::size_t table = Table(nameMap.size(), CountNamed(nameMap));
      // The high bit marks the target as a subdirectory. All offsets are from the section's start,
      // not image addresses.
      PutEntry(entry, type, static_cast<std::uint32_t>(table) | HIGH_BIT);
      entry += ENTRY_SIZE;
      nameTables.emplace_back(table, &nameMap);
    }
    std::vector<std::pair<std::size_t, const LanguageMap*>> languageTables;
    for (const auto& [table, nameMap] : nameTables) {
      std::size_t nameEntry = table + TABLE_HEADER_SIZE;
      for (const auto& [name, languages] : *nameMap) {
        const std::size_t languageTable = Table(languages.size(), 0);
        PutEntry(nameEntry, name, static_cast<std::uint32_t>(languageTable) | HIGH_BIT);
        nameEntry += ENTRY_SIZE;
        languageTables.emplace_back(languageTable, &languages);
      }
    }
    for (const auto& [table, languages] : languageTables) {
      std::size_t languageEntry = table + TABLE_HEADER_SIZE;
      for (const auto& [language, item] : *languages) {
        // A language entry points at a data entry, so its high bit stays clear. DataEntry is
        // called in traversal order, which fixes both the data entries' order and the data's
        // order.
        PutEntry(languageEntry, ResourceKey::Id(language), static_cast<std::uint32_t>(DataEntry(*item)));
        languageEntry += ENTRY_SIZE;
      }
    }
    ImagePieces pieces;
    pieces.Append(bytes_);
    // Each resource is padded to 8 bytes, matching how DataEntry advanced nextData_. This keeps
    // every RVA written into a data entry equal to where the bytes actually land.
    for (const ResourceItem* item : dataOrder_) {
      if (item->external) pieces.AppendExternal(*item->external);
      else pieces.Append(item->data);
      // For example, a 13-byte resource is followed by 3 zero bytes.
      pieces.AppendZeros(static_cast<std::size_t>(AlignUp(item->Size(), DATA_ALIGNMENT) - item->Size()));
    }
    return pieces;
  }

 private:
  template <typename Map>
  static std::uint16_t CountNamed(const Map& map) {
    // Named keys sort first in the maps, so this count followed by the id count describes the
    // entries in the order they are written.
    return static_cast<std::uint16_t>(std::count_if(map.begin(), map.end(), [](const auto& e) { return e.first.named; }));
  }

  // A 16-bit length followed by that many UTF-16 code units, with no terminator: a three-character
  // name takes 8 bytes. Numeric keys need no name space.
  static std::size_t NameSize(const ResourceKey& key) { return key.named ? 2 + 2 * key.name.size() : 0; }

  std::size_t Table(std::size_t entries, std::uint16_t named) {
    const std::size_t at = nextTable_;
    nextTable_ += TableSize(entries);
    // Bytes 12 and 14 of a table header hold the named-entry and id-entry counts. The other header
    // fields stay zero.
    PutU16(bytes_, at + 12, named);
    PutU16(bytes_, at + 14, static_cast<std::uint16_t>(entries - named));
    return at;
  }

  void PutEntry(std::size_t at, const ResourceKey& key, std::uint32_t target) {
    // A named key's string goes into the name area, and the entry stores that string's offset with
    // the high bit set. A numeric key stores the id itself.
    if (key.named) {
      const std::size_t name = nextName_;
      nextName_ += NameSize(key);
      PutU16(bytes_, name, static_cast<std::uint16_t>(key.name.size()));
      for (std::size_t c = 0; c < key.name.size(); ++c) PutU16(bytes_, name + 2 + 2 * c, key.name[c]);
      PutU32(bytes_, at, static_cast<std::uint32_t>(name) | HIGH_BIT);
    } else {
      PutU32(bytes_, at, key.id);
    }
    PutU32(bytes_, at + 4, target);
  }

  std::size_t DataEntry(const ResourceItem& item) {
    const std::size_t at = nextDataEntry_;
    nextDataEntry_ += DATA_ENTRY_SIZE;
    // A data entry holds the data's RVA, its size and its code page. Its fourth field stays zero.
    PutU32(bytes_, at, static_cast<std::uint32_t>(sectionRva_ + nextData_));
    PutU32(bytes_, at + 4, item.Size());
    PutU32(bytes_, at + 8, item.codePage);
    dataOrder_.push_back(&item);
    nextData_ = AlignUp(nextData_ + item.Size(), DATA_ALIGNMENT);
    return at;
  }

  const TypeMap& types_;
  std::vector<std::uint8_t> bytes_;  // the directory: tables, data entries, names
  std::vector<const ResourceItem*> dataOrder_;
  std::uint32_t sectionRva_ = 0;
  std::size_t nextTable_ = 0;
  std::size_t nextDataEntry_ = 0;
  std::size_t nextName_ = 0;
  std::uint64_t nextData_ = 0;
};

}  // namespace

ImagePieces BuildResourceSectionPieces(const std::vector<ResourceItem>& items, std::uint32_t sectionRva) {
  TypeMap types;
  // The maps hold pointers into `items`, so `items` must stay alive while the section is written.
  for (const ResourceItem& item : items) types[item.type][item.name][item.language] = &item;
  return SectionLayout(types).Write(sectionRva);
}

std::vector<std::uint8_t> BuildResourceSection(const std::vector<ResourceItem>& items, std::uint32_t sectionRva) {
  const ImagePieces pieces = BuildResourceSectionPieces(items, sectionRva);
  std::vector<std::uint8_t> bytes;
  for (const Piece& piece : pieces.List()) bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
  return bytes;
}
