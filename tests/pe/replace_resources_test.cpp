#include "replace_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "byte_access.h"
#include "resource_tree.h"
#include "synthetic_image.h"
#include "temp_dir.h"

namespace {

using testing_support::MakeSyntheticImage;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t PE32_PLUS_SECTIONS = 0x58 + 240;  // the section table of a synthetic PE32+

ResourceItem Package(Bytes data) {
  return ResourceItem{ResourceKey::Name(u"PACKAGE"), ResourceKey::Id(105), 0, 1252, std::move(data), std::nullopt};
}

// Rewrites `bytes` with the package added; the result must parse and hold it.
Bytes AddPackage(const Bytes& bytes, std::string& error) {
  PeImage image;
  EXPECT_EQ(ParsePeImage(bytes, image), "");
  std::vector<ResourceItem> items;
  EXPECT_EQ(CollectResources(image, items), "");
  items.push_back(Package(Bytes(5000, 0x5A)));
  Bytes out;
  bool certificateRemoved = false;
  error = ReplaceResources(image, items, out, certificateRemoved);
  return out;
}

TEST(ReplaceResources, AddsAResourceSectionToAnImageWithout) {
  std::string error;
  const Bytes out = AddPackage(MakeSyntheticImage(true, {}), error);
  ASSERT_EQ(error, "");
  PeImage image;
  ASSERT_EQ(ParsePeImage(out, image), "");
  ASSERT_EQ(image.sections.size(), 2u);
  EXPECT_EQ(image.sections[1].name, ".rsrc");
  EXPECT_EQ(image.sections[1].virtualAddress, 0x2000u);
  EXPECT_EQ(GetU32(out, image.optionalHeaderOffset + 56), 0x4000u) << "SizeOfImage";
  std::vector<ResourceLeaf> leaves;
  ASSERT_EQ(ReadResourceLeaves(image, leaves), "");
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].size, 5000u);
}

// The resource section starts on a page boundary in the file, added or replaced, so that a loader
// can map the package from the file instead of copying it.
TEST(ReplaceResources, StartsTheResourceSectionOnAPageBoundary) {
  for (const bool withResources : {false, true}) {
    const Bytes section = BuildResourceSection({Package({1, 2})}, testing_support::SYNTHETIC_RESOURCE_RVA);
    std::string error;
    const Bytes out = AddPackage(MakeSyntheticImage(true, withResources ? section : Bytes{}), error);
    ASSERT_EQ(error, "") << withResources;
    PeImage image;
    ASSERT_EQ(ParsePeImage(out, image), "");
    EXPECT_EQ(image.sections.back().name, ".rsrc");
    EXPECT_EQ(image.sections.back().rawOffset % 4096, 0u) << withResources;
    std::vector<ResourceLeaf> leaves;
    ASSERT_EQ(ReadResourceLeaves(image, leaves), "");
    EXPECT_EQ(GetU32(out, image.ChecksumOffset()), ComputePeChecksum(out, image.ChecksumOffset()));
  }
}

// A resource whose data stay in a file: written through, the image is the same as with the data in
// memory, checksum included, and headers-only parsing finds the resource in the file.
TEST(ReplaceResources, WritesDataFromAFileAsFromMemory) {
  testing_support::TempDir dir;
  const Bytes data = testing_support::SampleData(70001, 3);
  testing_support::WriteBytes(dir.path() / "package.bin", Bytes(5, 0xEE));
  {
    std::FILE* file = std::fopen(dir.Child("package.bin").c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
  }
  PeImage image;
  ASSERT_EQ(ParsePeImage(MakeSyntheticImage(true, {}), image), "");
  ResourceItem external = Package({});
  external.external = ExternalData{dir.Child("package.bin"), 5, static_cast<std::uint32_t>(data.size())};
  ImagePieces pieces;
  bool certificateRemoved = false;
  ASSERT_EQ(ReplaceResourcesInPieces(image, {external}, pieces, certificateRemoved), "");
  std::FILE* out = std::fopen(dir.Child("out.exe").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(WriteImagePieces(pieces, image.ChecksumOffset(), out), "");
  std::fclose(out);

  Bytes inMemory;
  ASSERT_EQ(ReplaceResources(image, {Package(data)}, inMemory, certificateRemoved), "");
  const Bytes written = testing_support::ReadBytes(dir.path() / "out.exe");
  EXPECT_EQ(written, inMemory);

  FileAccess file;
  ASSERT_TRUE(file.Open(dir.Child("out.exe")));
  PeImage headers;
  ASSERT_EQ(ParsePeHeaders(file, headers), "");
  EXPECT_LT(headers.bytes.size(), 4096u);
  std::vector<ResourceLeaf> leaves;
  ASSERT_EQ(ReadResourceLeaves(headers, file, leaves), "");
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(Bytes(written.begin() + static_cast<std::ptrdiff_t>(leaves[0].dataOffset),
                  written.begin() + static_cast<std::ptrdiff_t>(leaves[0].dataOffset + leaves[0].size)),
            data);
}

// Found by fuzzing: with a last section at address 0 and no file data, the new section was put at
// file offset 0, over the headers, and the result was no executable at all.
TEST(ReplaceResources, NeverPutsTheNewSectionOverTheHeaders) {
  Bytes bytes = MakeSyntheticImage(true, {});
  PutU32(bytes, PE32_PLUS_SECTIONS + 12, 0);  // virtual address
  PutU32(bytes, PE32_PLUS_SECTIONS + 8, 0);   // virtual size
  PutU32(bytes, PE32_PLUS_SECTIONS + 16, 0);  // raw size
  PutU32(bytes, PE32_PLUS_SECTIONS + 20, 0);  // raw offset
  std::string error;
  const Bytes out = AddPackage(bytes, error);
  ASSERT_EQ(error, "");
  PeImage image;
  ASSERT_EQ(ParsePeImage(out, image), "");
  EXPECT_GE(image.sections.back().rawOffset, 0x200u);
  EXPECT_GE(image.sections.back().virtualAddress, 0x1000u);
  std::vector<ResourceLeaf> leaves;
  EXPECT_EQ(ReadResourceLeaves(image, leaves), "");
  EXPECT_EQ(leaves.size(), 1u);
}

// Found by fuzzing: a file alignment of 2 GiB made the rewritten image 2 GiB long.
TEST(ReplaceResources, RefusesAlignmentsOutsideTheFormatsRange) {
  for (const auto& [file, section] : {std::pair<std::uint32_t, std::uint32_t>{0x80000000u, 0x80000000u},
                                      {0, 0x1000}, {0x300, 0x1000}, {0x200, 0x100}, {0x20000, 0x20000}}) {
    Bytes bytes = MakeSyntheticImage(true, {});
    PutU32(bytes, 0x58 + 32, section);
    PutU32(bytes, 0x58 + 36, file);
    PeImage image;
    ASSERT_EQ(ParsePeImage(bytes, image), "");
    Bytes out;
    bool certificateRemoved = false;
    EXPECT_EQ(ReplaceResources(image, {Package({3})}, out, certificateRemoved),
              "the image's file or section alignment is not valid") << file << " " << section;
    EXPECT_TRUE(out.empty());
  }
}

// Found by fuzzing: a section without file data but with a far file offset made the new section
// land there, 1.7 GB into the output.
TEST(ReplaceResources, IgnoresTheFileOffsetOfASectionWithoutFileData) {
  Bytes bytes = MakeSyntheticImage(true, {});
  PutU32(bytes, PE32_PLUS_SECTIONS + 16, 0);           // no file data...
  PutU32(bytes, PE32_PLUS_SECTIONS + 20, 0x65742E00);  // ...at a far offset
  std::string error;
  const Bytes out = AddPackage(bytes, error);
  ASSERT_EQ(error, "");
  EXPECT_LT(out.size(), bytes.size() + 0x4000);  // the section starts on the next page boundary
}

// Found by fuzzing: with the section table ending right at the first file-alignment boundary and no
// section holding file data, the new section's data went where its own new header was written.
TEST(ReplaceResources, KeepsTheNewSectionHeaderAndItsDataApart) {
  Bytes bytes = MakeSyntheticImage(true, {});
  const std::size_t table = 0x58 + 384;  // a longer optional header: one section header ends at 0x200
  PutU16(bytes, 0x44 + 16, 384);
  std::copy(bytes.begin() + PE32_PLUS_SECTIONS, bytes.begin() + PE32_PLUS_SECTIONS + 40, bytes.begin() + table);
  PutU32(bytes, table + 16, 0);  // .text holds no file data
  std::string error;
  const Bytes out = AddPackage(bytes, error);
  ASSERT_EQ(error, "");
  PeImage image;
  ASSERT_EQ(ParsePeImage(out, image), "");
  ASSERT_EQ(image.sections.size(), 2u);
  EXPECT_GE(image.sections[1].rawOffset, table + 80);
  EXPECT_GE(GetU32(out, image.optionalHeaderOffset + 60), table + 80) << "SizeOfHeaders";
  std::vector<ResourceLeaf> leaves;
  EXPECT_EQ(ReadResourceLeaves(image, leaves), "");
  EXPECT_EQ(leaves.size(), 1u);
}

// Found by fuzzing: a section whose addresses overlap the resource section's made the rewritten
// resources' data addresses lead into that section instead.
TEST(ReplaceResources, RefusesSectionsThatOverlapInAddress) {
  Bytes bytes = MakeSyntheticImage(true, BuildResourceSection({Package({1, 2})}, testing_support::SYNTHETIC_RESOURCE_RVA));
  PutU32(bytes, PE32_PLUS_SECTIONS + 12, 0x2100);  // .text now within .rsrc's addresses
  PeImage image;
  ASSERT_EQ(ParsePeImage(bytes, image), "");
  Bytes out;
  bool certificateRemoved = false;
  EXPECT_EQ(ReplaceResources(image, {Package({3})}, out, certificateRemoved),
            "the sections overlap or are not in address order");
}

// Found by fuzzing: a SizeOfHeaders of 1.6 GB placed the new section after it.
TEST(ReplaceResources, RefusesHeadersLargerThanTheFile) {
  Bytes bytes = MakeSyntheticImage(true, {});
  PutU32(bytes, 0x58 + 60, 0x61100000);
  PeImage image;
  ASSERT_EQ(ParsePeImage(bytes, image), "");
  Bytes out;
  bool certificateRemoved = false;
  EXPECT_EQ(ReplaceResources(image, {Package({3})}, out, certificateRemoved), "the headers' size lies beyond the file");
  EXPECT_TRUE(out.empty());
}

TEST(ReplaceResources, RefusesAResourceSectionThatOverlapsTheHeaders) {
  Bytes bytes = MakeSyntheticImage(true, BuildResourceSection({Package({1, 2})}, testing_support::SYNTHETIC_RESOURCE_RVA));
  PutU32(bytes, PE32_PLUS_SECTIONS + 40 + 20, 0x100);  // .rsrc's file data inside the headers
  PeImage image;
  ASSERT_EQ(ParsePeImage(bytes, image), "");
  Bytes out;
  bool certificateRemoved = false;
  EXPECT_EQ(ReplaceResources(image, {Package({3})}, out, certificateRemoved), "the resource section overlaps the headers");
}

}  // namespace
