// The ANSI form of a path: exact, or none at all. These run with the ANSI code page 1252.
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Spelling {
  std::string what;
  std::wstring wide;
  bool exact;
  std::string narrow;  // when exact
};

void PrintTo(const Spelling& c, std::ostream* out) { *out << c.what; }

class AnsiSpellings : public ::testing::TestWithParam<Spelling> {};

TEST_P(AnsiSpellings, AreExactOrNone) {
  ASSERT_EQ(GetACP(), 1252u) << "the table is for code page 1252";
  char narrow[PATH_BUFFER_SIZE];
  std::memset(narrow, 'x', sizeof narrow);
  EXPECT_EQ(ToExactAnsi(GetParam().wide.c_str(), narrow), GetParam().exact);
  EXPECT_EQ(std::string(narrow), GetParam().exact ? GetParam().narrow : "");
}

INSTANTIATE_TEST_SUITE_P(
    CodePage1252, AnsiSpellings,
    ::testing::Values(
        Spelling{"Ascii", L"C:\\Users\\Anna\\AppData\\Local\\Temp\\", true, "C:\\Users\\Anna\\AppData\\Local\\Temp\\"},
        Spelling{"WesternEuropean", L"C:\\Users\\J\u00fcrgen\\", true, "C:\\Users\\J\xfcrgen\\"},
        Spelling{"Cyrillic", L"C:\\Users\\\u0416\u0443\u043a\\", false, ""},
        Spelling{"Chinese", L"C:\\Users\\\u5f20\u4f1f\\", false, ""},
        Spelling{"Greek", L"C:\\Users\\\u0395\u03bb\u03ad\u03bd\u03b7\\", false, ""},
        // Best fit would turn this into a plain "l": another folder, so no exact form.
        Spelling{"BestFitOnly", L"C:\\Users\\Pawe\u0142\\", false, ""},
        Spelling{"LongerThanTheBuffer", L"C:\\" + std::wstring(300, L'a') + L"\\", false, ""}),
    [](const auto& info) { return info.param.what; });

}  // namespace
