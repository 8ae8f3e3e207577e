#include "entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Code page 932 (Japanese), as far as these names need it: lead bytes 81-9F and E0-FC take the byte
// after them, and 83 5C is katakana SO, 83 74 FU, 83 67 TO.
class JapaneseCodePage : public NameCodePage {
 public:
  std::size_t CharacterLength(const char* bytes, std::size_t left) const override {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    if (!lead) return 1;
    return left >= 2 ? 2 : 0;
  }
  char32_t Character(const char* bytes, std::size_t length) const override {
    if (length == 1) return static_cast<unsigned char>(bytes[0]) < 0x80 ? static_cast<unsigned char>(bytes[0]) : 0xFF61;
    return 0x30A0 + static_cast<unsigned char>(bytes[1]);  // some katakana
  }
};

struct NameCase {
  std::string name;
  bool safe;
  bool japanese = false;  // read in code page 932 instead of 1252
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"' << (c.japanese ? " in 932" : ""); }

class EntryNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNames, AreSafeOnlyAsBareFileNames) {
  const JapaneseCodePage japanese;
  const NameCodePage& codePage = GetParam().japanese ? static_cast<const NameCodePage&>(japanese) : WesternEuropeanCodePage();
  EXPECT_EQ(IsSafeEntryName(GetParam().name, codePage), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryNames,
    ::testing::Values(NameCase{"setup.exe", true}, NameCase{"a", true}, NameCase{std::string(259, 'n'), true},
                      NameCase{"readme v2.txt", true}, NameCase{"..hidden", true}, NameCase{"CONFIG.SYS", true},
                      NameCase{"com10", true}, NameCase{"\xC4\xE3\xBA\xC3.txt", true}, NameCase{"COM\xBC.txt", true},
                      NameCase{"", false}, NameCase{std::string(260, 'n'), false}, NameCase{".", false},
                      NameCase{"..", false}, NameCase{"sub\\a.txt", false}, NameCase{"sub/a.txt", false},
                      NameCase{"c:setup.exe", false}, NameCase{"a\x01" "b", false}, NameCase{"tab\tname", false},
                      NameCase{"what?.txt", false}, NameCase{"a*b", false}, NameCase{"pipe|", false},
                      NameCase{"CON", false}, NameCase{"nul.txt", false}, NameCase{"Aux", false},
                      NameCase{"COM1", false}, NameCase{"lpt9.log", false}, NameCase{"prn .x", false},
                      NameCase{"COM0", false}, NameCase{"lpt0.txt", false},
                      // Windows drops trailing dots and blanks: these are other files' names.
                      NameCase{"setup.exe.", false}, NameCase{"a.", false}, NameCase{"a ", false},
                      NameCase{"data.txt . ", false}, NameCase{"\x83\x5C.", false, true},
                      // Windows also reserves COM and LPT with a superscript 1, 2 or 3 (B9, B2, B3 in 1252).
                      NameCase{"COM\xB9.txt", false}, NameCase{"com\xB2", false}, NameCase{"LPT\xB3.log", false},
                      // In 932 the second byte of a character is never a character of its own: 5C and 7C
                      // there are not \ and |; the same bytes in 1252 are.
                      NameCase{"\x83\x5C\x83\x74\x83\x67.exe", true, true}, NameCase{"\x83\x7C.txt", true, true},
                      NameCase{"\x83\x5C\x83\x74\x83\x67.exe", false}, NameCase{"a\\b", false, true},
                      NameCase{"name\x83", false, true}, NameCase{"COM\xB9.txt", true, true}));

TEST(ComposeEntryPath, JoinsWithOneSeparator) {
  char path[PATH_BUFFER_SIZE];
  const std::string sep(1, PATH_SEPARATOR);
  ASSERT_TRUE(ComposeEntryPath(("dir" + sep + "x").c_str(), "setup.exe", path));
  EXPECT_EQ(std::string(path), "dir" + sep + "x" + sep + "setup.exe");
  ASSERT_TRUE(ComposeEntryPath(("dir" + sep).c_str(), "setup.exe", path));
  EXPECT_EQ(std::string(path), "dir" + sep + "setup.exe");
}

TEST(ComposeEntryPath, RefusesWhatDoesNotFitAndLeavesZeros) {
  char path[PATH_BUFFER_SIZE];
  const std::string directory(250, 'd');
  EXPECT_TRUE(ComposeEntryPath(directory.c_str(), std::string(8, 'n'), path));  // 259 characters
  EXPECT_EQ(std::string(path).size(), 259u);
  EXPECT_FALSE(ComposeEntryPath(directory.c_str(), std::string(9, 'n'), path));
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(ComposeEntryPath("", "setup.exe", path));
}

}  // namespace
