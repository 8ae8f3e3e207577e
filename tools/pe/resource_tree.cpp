/*
 * Reads a PE resource directory into a flat list of leaves. ReadResourceLeaves maps the
 * directory's RVA to a file offset, and DirectoryWalker recurses from the root through the type,
 * name and language levels. Each level fills its key into a ResourceLeaf that is passed down by
 * value. At the language level each entry leads to a data entry; its RVA, size and code page are
 * read, and the RVA is mapped to a file offset. Every table, entry and name is bounds-checked
 * against the directory's size before it is read. ResourceKey's ordering and text form are defined
 * here too.
 */
#include "resource_tree.h"


namespace {

constexpr std::uint32_t HIGH_BIT = 0x80000000u;
constexpr std::size_t TABLE_HEADER_SIZE = 16;
constexpr std::size_t ENTRY_SIZE = 8;
constexpr std::size_t DATA_ENTRY_SIZE = 16;
constexpr int LANGUAGE_LEVEL = 2;

// Walks the directory tree inside the resource section's file bytes [base, base + size), which lie
// inside the file (the section's place was checked when the headers were parsed).
class DirectoryWalker {
 public:
  DirectoryWalker(const PeImage& image, const RandomAccess& file, std::size_t base, std::uint32_t size,
                  std::vector<ResourceLeaf>& leaves)
      : image_(image), file_(file), base_(base), size_(size), leaves_(leaves) {}

  // `level` is 0 for types, 1 for names and 2 for languages. `path` is a copy, so the keys set
  // here reach only this table's subtrees and leaves, never the caller's other entries.
  std::string Walk(std::uint32_t tableOffset, int level, ResourceLeaf path) {
    if (!Inside(tableOffset, TABLE_HEADER_SIZE)) return "a resource table lies outside the section";
    const std::size_t table = base_ + tableOffset;
    // The named and id counts are added in 32 bits, so two counts of 0xFFFF cannot wrap.
    const std::uint32_t count = std::uint32_t{U16(table + 12)} + U16(table + 14);
    // Multiplying in 64 bits keeps a huge count from wrapping before the bounds check.
    if (!Inside(tableOffset + TABLE_HEADER_SIZE, std::uint64_t{count} * ENTRY_SIZE))
      return "a resource table's entries lie outside the section";
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t entry = table + TABLE_HEADER_SIZE + i * ENTRY_SIZE;
      ResourceKey key;
      if (std::string error = ReadKey(U32(entry), key); !error.empty()) return error;
      if (level == 0) path.type = key;
      else if (level == 1) path.name = key;
      else if (key.named) return "a resource language is given by name";
      else path.language = key.id;

      const std::uint32_t target = U32(entry + 4);
      const bool isTable = (target & HIGH_BIT) != 0;
      // Subtables may appear only at levels 0 and 1, and data entries only at level 2. This bounds
      // the recursion to three levels, so a table that points back at the root cannot loop
      // forever.
      if (isTable != (level < LANGUAGE_LEVEL)) return "the resource directory is not three levels deep";
      std::string error = isTable ? Walk(target & ~HIGH_BIT, level + 1, path) : ReadDataEntry(target, path);
      if (!error.empty()) return error;
    }
    return {};
  }

 private:
  // Offsets here are relative to the directory's start. The test is written so that `offset +
  // count` cannot overflow.
  bool Inside(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

  // Reads at a file offset that Inside has placed in the section; a file cut short reads as 0 and
  // then fails the walk elsewhere, as a truncated table would.
  std::uint16_t U16(std::uint64_t at) const {
    std::uint16_t value = 0;
    return file_.U16(at, value) ? value : 0;
  }
  std::uint32_t U32(std::uint64_t at) const {
    std::uint32_t value = 0;
    return file_.U32(at, value) ? value : 0;
  }

  std::string ReadKey(std::uint32_t field, ResourceKey& key) const {
    if ((field & HIGH_BIT) == 0) {
      // Without the high bit the field is a 16-bit id, and larger values are rejected.
      if (field > 0xFFFF) return "a resource id is out of range";
      key = ResourceKey::Id(static_cast<std::uint16_t>(field));
      return {};
    }
    const std::uint32_t offset = field & ~HIGH_BIT;
    if (!Inside(offset, 2)) return "a resource name lies outside the section";
    const std::uint16_t length = U16(base_ + offset);
    // Only the length is checked before the code units are read, so a name of length 0 gives an
    // empty string.
    if (!Inside(offset + 2, std::uint64_t{length} * 2)) return "a resource name lies outside the section";
    std::u16string name;
    for (std::uint16_t c = 0; c < length; ++c) name += static_cast<char16_t>(U16(base_ + offset + 2 + 2 * c));
    key = ResourceKey::Name(std::move(name));
    return {};
  }

  std::string ReadDataEntry(std::uint32_t offset, ResourceLeaf leaf) {
    if (!Inside(offset, DATA_ENTRY_SIZE)) return "a resource data entry lies outside the section";
    // Checking before each push caps the collected leaves at MAX_RESOURCE_LEAVES, however many
    // entries the tables claim.
    if (leaves_.size() == MAX_RESOURCE_LEAVES) return "too many resources";
    leaf.dataEntryOffset = base_ + offset;
    leaf.dataRva = U32(leaf.dataEntryOffset);
    leaf.size = U32(leaf.dataEntryOffset + 4);
    leaf.codePage = U32(leaf.dataEntryOffset + 8);
    // The data's RVA is an image address, not an offset within the directory. It must map to
    // `size` bytes lying wholly inside one section's file data.
    if (!RvaToOffset(image_, leaf.dataRva, leaf.size, leaf.dataOffset))
      return "the data of resource " + leaf.type.Text() + "/" + leaf.name.Text() + " lies outside the file";
    leaves_.push_back(leaf);
    return {};
  }

  const PeImage& image_;
  const RandomAccess& file_;
  std::size_t base_;
  std::uint32_t size_;
  std::vector<ResourceLeaf>& leaves_;
};

}  // namespace

std::string ResourceKey::Text() const {
  if (!named) return std::to_string(id);
  std::string text;
  // Only printable ASCII is kept; every other code unit becomes '?'.
  for (char16_t c : name) text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return text;
}

bool operator==(const ResourceKey& a, const ResourceKey& b) {
  return a.named == b.named && (a.named ? a.name == b.name : a.id == b.id);
}

bool operator<(const ResourceKey& a, const ResourceKey& b) {
  // Named keys sort before numeric ones. Names compare by UTF-16 code unit, and ids numerically.
  if (a.named != b.named) return a.named;
  return a.named ? a.name < b.name : a.id < b.id;
}

std::string ReadResourceLeaves(const PeImage& image, std::vector<ResourceLeaf>& leaves) {
  return ReadResourceLeaves(image, BytesAccess(image.bytes), leaves);
}

std::string ReadResourceLeaves(const PeImage& image, const RandomAccess& file, std::vector<ResourceLeaf>& leaves) {
  leaves.clear();
  if (image.directories.size() <= PE_RESOURCE_DIRECTORY) return {};
  const PeDataDirectory directory = image.directories[PE_RESOURCE_DIRECTORY];
  // An image with no resource directory yields an empty list, not an error.
  if (directory.rva == 0 && directory.size == 0) return {};
  std::size_t base = 0;
  if (!RvaToOffset(image, directory.rva, directory.size, base)) return "the resource directory lies outside the file";
  // The walk starts at the root table, offset 0 in the directory, with an empty path.
  return DirectoryWalker(image, file, base, directory.size, leaves).Walk(0, 0, ResourceLeaf{});
}
