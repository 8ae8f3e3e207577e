/*
 * Builds resource sections from items with BuildResourceSection, wraps them in synthetic PE32 or
 * PE32+ images, and reads them back through ParsePeImage and ReadResourceLeaves. ReadLeaves is the
 * one path every test reads through, so every leaf in every test is also checked for an
 * 8-byte-aligned data offset. The tests cover directory sort order, duplicate keys, images without
 * resources, seventeen kinds of damage that must be refused with a given message, and truncated
 * prefixes. A worked example checks ComputePeChecksum on eleven bytes.
 */
#include "resource_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "byte_access.h"
#include "pe_image.h"
#include "resource_section.h"
#include "synthetic_image.h"

namespace {

using testing_support::MakeSyntheticImage;
using testing_support::SYNTHETIC_RESOURCE_RVA;
using Bytes = std::vector<std::uint8_t>;

// Every item gets code page 1252 and no external data (std::nullopt), so its bytes come from
// memory; the round trip checks that 1252 comes back on every leaf.
ResourceItem Item(ResourceKey type, ResourceKey name, std::uint16_t language, Bytes data) {
  return ResourceItem{std::move(type), std::move(name), language, 1252, std::move(data), std::nullopt};
}

// Items in an order the directory must not keep: it sorts names before numbers, names by code
// unit, numbers ascending.
std::vector<ResourceItem> MixedItems() {
  return {
      Item(ResourceKey::Id(16), ResourceKey::Id(1), 0x0804, Bytes(972, 0x16)),
      Item(ResourceKey::Id(3), ResourceKey::Id(10), 0x0804, Bytes(5, 0x0A)),
      Item(ResourceKey::Name(u"PACKAGE"), ResourceKey::Id(105), 0, Bytes{1, 2, 3}),
      Item(ResourceKey::Id(3), ResourceKey::Id(2), 0x0804, Bytes(7, 0x02)),
      Item(ResourceKey::Id(3), ResourceKey::Id(2), 0x0409, Bytes(9, 0x22)),
      Item(ResourceKey::Name(u"DATA"), ResourceKey::Name(u"Zeta"), 0, Bytes{}),
      Item(ResourceKey::Name(u"DATA"), ResourceKey::Name(u"ALPHA"), 0, Bytes{0xAA}),
  };
}

struct Expected {
  std::string type, name;
  std::uint16_t language;
  std::size_t size;
};

// A header error returns before any leaf is read. Otherwise the alignment check runs on whatever
// leaves were read, even when ReadResourceLeaves also returns an error. It uses EXPECT, so a
// misaligned leaf is reported without stopping the caller.
std::string ReadLeaves(const Bytes& bytes, std::vector<ResourceLeaf>& leaves) {
  PeImage image;
  std::string error = ParsePeImage(bytes, image);
  if (!error.empty()) return error;
  error = ReadResourceLeaves(image, leaves);
  for (const ResourceLeaf& leaf : leaves)
    EXPECT_EQ(leaf.dataOffset % 8, 0u) << leaf.type.Text() << "/" << leaf.name.Text();
  return error;
}

// The parameter is passed as MakeSyntheticImage's first argument; true gives the PE32+ image, as
// the instance names show.
class ResourceSectionRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(ResourceSectionRoundTrip, ReadsBackEveryItemInDirectoryOrder) {
  const Bytes image = MakeSyntheticImage(GetParam(), BuildResourceSection(MixedItems(), SYNTHETIC_RESOURCE_RVA));
  std::vector<ResourceLeaf> leaves;
  ASSERT_EQ(ReadLeaves(image, leaves), "");
  // The order follows the rule over MixedItems: names before ids ("DATA" < "PACKAGE"), "ALPHA"
  // before "Zeta" because 'A' (0x41) < 'Z' (0x5A), id 2 before 10, and language 0x0409 before
  // 0x0804. Ids are shown as decimal text.
  const Expected expected[] = {
      {"DATA", "ALPHA", 0, 1}, {"DATA", "Zeta", 0, 0},  {"PACKAGE", "105", 0, 3}, {"3", "2", 0x0409, 9},
      {"3", "2", 0x0804, 7},   {"3", "10", 0x0804, 5}, {"16", "1", 0x0804, 972},
  };
  // Stops here if the count differs, so the loop and the leaves[2] read below never index past the
  // end.
  ASSERT_EQ(leaves.size(), std::size(expected));
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    EXPECT_EQ(leaves[i].type.Text(), expected[i].type) << i;
    EXPECT_EQ(leaves[i].name.Text(), expected[i].name) << i;
    EXPECT_EQ(leaves[i].language, expected[i].language) << i;
    EXPECT_EQ(leaves[i].size, expected[i].size) << i;
    EXPECT_EQ(leaves[i].codePage, 1252u) << i;
  }
  // By the order above, leaves[2] is PACKAGE/105; its dataOffset is a file offset into the image,
  // so its three bytes sit there directly.
  EXPECT_EQ(Bytes(image.begin() + leaves[2].dataOffset, image.begin() + leaves[2].dataOffset + 3), (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(BothImageKinds, ResourceSectionRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PE32Plus" : "PE32"; });

// Both items have the key 2/106/0x0804; only the second, six bytes of 2, may remain.
TEST(ResourceSection, KeepsTheLastOfTwoItemsWithTheSameKey) {
  std::vector<ResourceItem> items = {Item(ResourceKey::Id(2), ResourceKey::Id(106), 0x0804, Bytes(4, 1)),
                                     Item(ResourceKey::Id(2), ResourceKey::Id(106), 0x0804, Bytes(6, 2))};
  std::vector<ResourceLeaf> leaves;
  const Bytes image = MakeSyntheticImage(false, BuildResourceSection(items, SYNTHETIC_RESOURCE_RVA));
  ASSERT_EQ(ReadLeaves(image, leaves), "");
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(image[leaves[0].dataOffset], 2);
  EXPECT_EQ(leaves[0].size, 6u);
}

TEST(ResourceSection, AnImageWithoutResourcesHasNoLeaves) {
  std::vector<ResourceLeaf> leaves;
  EXPECT_EQ(ReadLeaves(MakeSyntheticImage(true, {}), leaves), "");
  EXPECT_TRUE(leaves.empty());
}

// Damage done to a valid image with one resource (type 2, name 106, language 0x0804). The root
// table is at the section's start; its one entry points to the name table at 24, whose entry
// points to the language table at 48, whose entry points to the data entry at 72.
struct Damage {
  std::string what;
  std::string message;  // a part of the message it must give
  // Receives the whole image and the section's file offset, so resource offsets are written
  // relative to that offset.
  std::function<void(Bytes& image, std::size_t section)> apply;
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.what; }

class RefusesDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(RefusesDamage, WithAMessage) {
  Bytes section = BuildResourceSection({Item(ResourceKey::Id(2), ResourceKey::Id(106), 0x0804, Bytes(40, 7))},
                                       SYNTHETIC_RESOURCE_RVA);
  Bytes image = MakeSyntheticImage(false, section);
  // The section sits at the image's end, padded to 512 bytes: a section of 150 bytes takes (150 +
  // 511) / 512 * 512 = 512, so at = size - 512.
  const std::size_t at = image.size() - ((section.size() + 511) / 512 * 512);
  // In a resource directory table the id entry count lies at byte 14 and the first entry follows
  // at 16, with its offset at 20. This ties the cases' fixed offsets 20, 40, 64, 68, 72 and 76 to
  // this one-item layout.
  ASSERT_EQ(image[at + 14], 1) << "the layout the cases assume";
  GetParam().apply(image, at);
  std::vector<ResourceLeaf> leaves;
  // Only a part of the message is required, taken from whichever stage refused first.
  EXPECT_NE(ReadLeaves(image, leaves).find(GetParam().message), std::string::npos);
}

// Offsets follow the PE32 layout: 0x3C holds the PE header's file offset, the optional header
// starts at 0x58, and the section table at 0x138. In the resource entries the high bit 0x80000000
// marks a subtable or a name, so 0x80000000 alone points back to the root, and 72 without the bit
// points at the data entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesDamage,
    ::testing::Values(
        Damage{"no MZ", "no MZ header", [](Bytes& b, std::size_t) { b[0] = 'X'; }},
        Damage{"PE header beyond the file", "no PE signature", [](Bytes& b, std::size_t) { PutU32(b, 0x3C, 0x7FFFFFF0); }},
        Damage{"no PE signature", "no PE signature", [](Bytes& b, std::size_t) { b[0x40] = 'Q'; }},
        Damage{"unknown optional header", "unknown optional header", [](Bytes& b, std::size_t) { PutU16(b, 0x58, 0x107); }},
        Damage{"too many data directories", "data directory count", [](Bytes& b, std::size_t) { PutU32(b, 0x58 + 92, 17); }},
        Damage{"section data beyond the file", "section .rsrc lies outside", [](Bytes& b, std::size_t) { PutU32(b, 0x138 + 40 + 20, 0xFFFFFF00); }},
        Damage{"many sections, table cut short", "section table is cut short", [](Bytes& b, std::size_t) { PutU16(b, 0x46, 0xFFFF); }},
        Damage{"root lists more entries than the section holds", "entries lie outside", [](Bytes& b, std::size_t s) { PutU16(b, s + 14, 0xFFFF); }},
        Damage{"subtable outside the section", "table lies outside", [](Bytes& b, std::size_t s) { PutU32(b, s + 20, 0x80FFFFF0); }},
        Damage{"root entry points at itself", "three levels", [](Bytes& b, std::size_t s) { PutU32(b, s + 20, 0x80000000); }},
        Damage{"data entry where a table must be", "three levels", [](Bytes& b, std::size_t s) { PutU32(b, s + 20, 72); }},
        Damage{"table where the data entry must be", "three levels", [](Bytes& b, std::size_t s) { PutU32(b, s + 68, 0x80000000); }},
        Damage{"language given by name", "language is given by name", [](Bytes& b, std::size_t s) { PutU32(b, s + 64, 0x80000000); }},
        Damage{"name outside the section", "name lies outside", [](Bytes& b, std::size_t s) { PutU32(b, s + 40, 0x8000FFF0); }},
        Damage{"id above 65535", "id is out of range", [](Bytes& b, std::size_t s) { PutU32(b, s + 40, 0x00010000); }},
        Damage{"data outside the file", "data of resource 2/106", [](Bytes& b, std::size_t s) { PutU32(b, s + 72, 0x00F00000); }},
        Damage{"data running past its section", "data of resource 2/106", [](Bytes& b, std::size_t s) { PutU32(b, s + 76, 0x10000); }}));

// Every shorter prefix of a valid image either parses or is refused: nothing is read beyond it.
TEST(ResourceTree, EveryTruncationIsReadSafely) {
  const Bytes whole =
      MakeSyntheticImage(true, BuildResourceSection(MixedItems(), SYNTHETIC_RESOURCE_RVA));
  // Prefixes grow in steps of 7 bytes; the result is ignored, so only running without a crash and
  // the alignment check inside ReadLeaves are tested.
  for (std::size_t size = 0; size < whole.size(); size += 7) {
    std::vector<ResourceLeaf> leaves;
    ReadLeaves(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)), leaves);
  }
}

TEST(PeChecksum, IsTheFoldedWordSumPlusTheLength) {
  // Words 0x0201, (checksum field skipped), 0xFFFF, 0x0003 (odd last byte): 0x0201 + 0xFFFF folds
  // to 0x0201, + 3 = 0x0204, + length 11 = 0x020F.
  const Bytes bytes = {0x01, 0x02, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF, 0x00, 0x00, 0x03};
  // The second argument is the checksum field's offset; bytes 2 to 5 are skipped, so their 0xEE
  // values do not count.
  EXPECT_EQ(ComputePeChecksum(bytes, 2), 0x020Fu);
}

}  // namespace
