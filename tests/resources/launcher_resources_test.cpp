// The launcher's resources as Windows reads them (version information, icon, package), and as our
// own resource reader sees the directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "file_bytes.h"
#include "pe_image.h"
#include "process_support.h"
#include "resource_tree.h"

namespace {

using testing_support::BinaryDirectory;

// Every test reads the launcher.exe built beside the test binaries.
std::string LauncherPath() { return BinaryDirectory() + "\\launcher.exe"; }

// SetUp copies the launcher's whole version resource into block_ for each test. Query then reads
// sub-blocks from that copy, so a test only runs once SetUp has succeeded.
class LauncherVersion : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD handle = 0;
    // A size of zero means there is no version resource or the file cannot be read, so the
    // assertion stops before the resize.
    const DWORD size = GetFileVersionInfoSizeA(LauncherPath().c_str(), &handle);
    ASSERT_GT(size, 0u);
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(LauncherPath().c_str(), 0, size, block_.data()));
  }

  // VerQueryValueA points value into block_ itself, so value is valid only while block_ lives
  // unchanged.
  bool Query(const std::string& path, void*& value, UINT& length) {
    return VerQueryValueA(block_.data(), path.c_str(), &value, &length) != 0;
  }

  std::vector<char> block_;
};

TEST_F(LauncherVersion, FixedPartGivesVersion1_0_1_901OfAWindowsApplication) {
  void* value = nullptr;
  UINT length = 0;
  // The root path "\\" yields the fixed VS_FIXEDFILEINFO part.
  ASSERT_TRUE(Query("\\", value, length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
  // Each version is two DWORDs, each made of two 16-bit halves. MS 0x00010000 gives 1.0 and LS
  // 0x00010385 gives 1.901 (0x385 = 901), so the version is 1.0.1.901.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00010385u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00010385u);
  // 0x3F covers the defined flag bits, and flags of 0 means none of them is set.
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileSubtype, 0u);
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, 0u);
}

TEST_F(LauncherVersion, TranslationIsUsEnglishUnicode) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(Query("\\VarFileInfo\\Translation", value, length));
  // One language and code page pair of two WORDs: 0x0409 is US English and 0x04B0 is code page
  // 1200, Unicode. Together they form the 040904b0 key used in the next test.
  ASSERT_EQ(length, 4u);
  const auto* pair = static_cast<const WORD*>(value);
  EXPECT_EQ(pair[0], 0x0409);
  EXPECT_EQ(pair[1], 0x04B0);
}

TEST_F(LauncherVersion, StringsReadBackThroughTheTranslation) {
  const struct {
    const char* key;
    const char* value;
  } strings[] = {
      {"Comments", ""},
      {"CompanyName", "Quorbel Software"},
      {"FileDescription", "Quorbel Liraset Setup"},
      {"FileVersion", "1, 0, 1, 0901"},
      {"InternalName", "Quorbel Liraset Setup"},
      {"LegalCopyright", "Copyright (C) 2026 Quorbel Software."},
      {"LegalTrademarks", ""},
      {"OriginalFilename", "Quorbel Liraset Setup"},
      {"PrivateBuild", ""},
      {"ProductName", "Quorbel Liraset Setup"},
      {"ProductVersion", "1, 0, 1, 0901"},
      {"SpecialBuild", ""},
  };
  for (const auto& s : strings) {
    void* value = nullptr;
    UINT length = 0;
    const bool found = Query(std::string("\\StringFileInfo\\040904b0\\") + s.key, value, length);
    if (*s.value == '\0') {
      // An empty value: present, or reported as not found, but never with text.
      EXPECT_TRUE(!found || length == 0) << s.key;
      continue;
    }
    ASSERT_TRUE(found) << s.key;
    EXPECT_EQ(std::string(static_cast<const char*>(value)), s.value) << s.key;
  }
}

// The system finds an image of every size the group offers, at that size.
TEST(LauncherIcon, LoadsAtEachSizeOfTheGroup) {
  HMODULE module = LoadLibraryExA(LauncherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  for (int size : {16, 24, 32, 48, 128, 256}) {
    // Resource 101 is the icon group; each load asks the system for one explicit size.
    HICON icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(101), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
    BITMAP bitmap{};
    // An icon with no colour bitmap is measured by its mask. Only the width is compared, because a
    // monochrome mask stacks two halves in its height.
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    // GetIconInfo hands back new bitmaps that the caller must delete, apart from destroying the
    // icon.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
  FreeLibrary(module);
}

// Our reader lists the directory as the loader sees it: the types sorted (the named one first),
// every data entry with code page 1252, and the package's length the same as SizeofResource's.
TEST(LauncherResources, OurReaderSeesTheSameDirectory) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(LauncherPath(), bytes));
  PeImage image;
  // Each reader step returns an empty string on success and a message otherwise, so a failure
  // shows that message.
  ASSERT_EQ(ParsePeImage(std::move(bytes), image), "");
  std::vector<ResourceLeaf> leaves;
  ASSERT_EQ(ReadResourceLeaves(image, leaves), "");

  std::vector<std::string> listed;
  for (const ResourceLeaf& leaf : leaves) {
    // Each leaf becomes type/name/language, for example PACKAGE/105/0 for the named type's single
    // entry.
    listed.push_back(leaf.type.Text() + "/" + leaf.name.Text() + "/" + std::to_string(leaf.language));
    EXPECT_EQ(leaf.codePage, 1252u) << listed.back();
  }
  // Named types come before numeric ones in a resource directory, and numeric types rise: 2
  // bitmap, 3 icon images 1 to 10, 14 icon group, 16 version.
  std::vector<std::string> expected = {"PACKAGE/105/0", "2/106/2052"};
  for (int id = 1; id <= 10; ++id) expected.push_back("3/" + std::to_string(id) + "/2052");
  expected.push_back("14/101/2052");
  expected.push_back("16/1/2052");
  EXPECT_EQ(listed, expected);

  HMODULE module = LoadLibraryExA(LauncherPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC package = FindResourceA(module, MAKEINTRESOURCEA(105), "PACKAGE");
  ASSERT_NE(package, nullptr);
  // The listing check above only uses EXPECT, so this guards leaves[0], which is the PACKAGE leaf
  // when the order matches.
  ASSERT_FALSE(leaves.empty());
  EXPECT_EQ(SizeofResource(module, package), leaves[0].size);
  FreeLibrary(module);
}

}  // namespace
