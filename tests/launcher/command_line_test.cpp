/*
 * Checks CommandLineTail against a table of process command lines, each paired with the text
 * expected after the program name and the blanks and tabs that follow it. The result must equal
 * that text and must point into the very buffer that was passed, not into a copy.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string what;
  std::wstring processCommandLine;
  std::wstring tail;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class CommandLineTails : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTails, PointIntoTheProcessCommandLine) {
  const wchar_t* line = GetParam().processCommandLine.c_str();
  const wchar_t* tail = CommandLineTail(line);
  EXPECT_TRUE(std::wstring(tail) == GetParam().tail);
  // The upper bound is the terminating null, which is where an empty tail points.
  EXPECT_GE(tail, line);
  EXPECT_LE(tail, line + GetParam().processCommandLine.size());
}

// Only a quote at the very start makes the name quoted. In a"b c"d e the name ends at the first
// blank, while after a closing quote the tail begins at once, even with no blank before it.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTails,
    ::testing::Values(
        Case{"Empty", L"", L""},
        Case{"UnquotedNameOnly", L"setup.exe", L""},
        Case{"QuotedNameOnly", L"\"C:\\a b\\setup.exe\"", L""},
        Case{"BlanksAndTabsAfterTheName", L"setup.exe \t \t", L""},
        Case{"QuotedWithBlanksInsideAndArguments", L"\"C:\\a b\\l.exe\"  /S  \"C:\\P F\\x\" ", L"/S  \"C:\\P F\\x\" "},
        Case{"UnquotedEndsAtTab", L"l.exe\t/x y", L"/x y"},
        Case{"UnquotedEndsAtAnyControlCharacter", L"l.exe\x01\x1F/x", L"/x"},
        Case{"UnclosedQuote", L"\"l.exe /S /D", L""},
        Case{"LoneQuoteArgument", L"l.exe \"", L"\""},
        Case{"CharactersAbove127BelongToTheName", L"\u00e9\u30bdl.exe /a", L"/a"},
        Case{"QuotesInsideUnquotedName", L"a\"b c\"d e", L"c\"d e"},
        Case{"TextAfterClosingQuote", L"\"x y\"z w", L"z w"},
        // Every character after the name stays as the caller wrote it: none outside any code page
        // is lost, and the fullwidth quote, ampersand and backslash stay what they are.
        Case{"ArgumentsOutsideAnyCodePage", L"\"C:\\\u30bd\u30d5\u30c8.exe\" /D=C:\\\u041f\u0440 \U0001F600",
             L"/D=C:\\\u041f\u0440 \U0001F600"},
        Case{"FullwidthQuoteAmpersandBackslash", L"l.exe \uff02a b\uff02 \uff06 c\uff3cd", L"\uff02a b\uff02 \uff06 c\uff3cd"}),
    [](const auto& info) { return info.param.what; });

}  // namespace
