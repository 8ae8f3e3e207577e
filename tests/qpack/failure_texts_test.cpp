// The texts a launcher made with --messages shows: a release's messages file read and refused as
// qpack reads it, written into the resource, and found again by the launcher's own reader for the
// user's language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure_texts.h"
#include "failure_texts_file.h"
#include "utf.h"

namespace {

// A complete section for `language`, each text naming its language so that a test sees whose it got.
std::string Section(const std::string& language) {
  return "[" + language + "]\ntitle = T " + language + "\ndamaged = D " + language + "\nspace = S " + language +
         " {drive} {needed}\ntemp = M " + language + "\nlaunch = L " + language + "\n";
}

// A parse fault fails the test through EXPECT_EQ, but the function still serializes whatever was
// parsed.
std::vector<std::uint8_t> Resource(const std::string& file) {
  std::vector<LanguageTexts> languages;
  EXPECT_EQ(ParseFailureTexts(file, languages), "");
  return SerializeFailureTexts(languages);
}

// Fills {drive} with D: and {needed} with 1234 MB into `capacity` UTF-16 units. The returned
// length must be followed by a zero, so the text holds at most capacity - 1 units.
std::u16string Composed(const FailureTexts& texts, FailureText which, std::size_t capacity = 4096) {
  std::vector<char16_t> out(capacity);
  const std::size_t length = ComposeFailureText(texts, which, u"D:", u"1234 MB", out.data(), capacity);
  EXPECT_EQ(out[length], 0);
  return std::u16string(out.data(), length);
}

// The built-in set must hold these ten languages in this order, none with an empty text, and
// serialization must keep the same list.
TEST(BuiltInFailureTexts, CarryTheTenLanguagesEachWhole) {
  std::vector<std::uint16_t> carried;
  for (const LanguageTexts& texts : BuiltInFailureTexts()) {
    carried.push_back(texts.language);
    for (const std::u16string& text : texts.text) EXPECT_FALSE(text.empty()) << std::hex << texts.language;
  }
  EXPECT_EQ(carried, (std::vector<std::uint16_t>{0x0409, 0x0407, 0x040C, 0x0C0A, 0x0410, 0x0416, 0x0419, 0x0411,
                                                  0x0804, 0x0412}));
  const std::vector<std::uint8_t> resource = SerializeFailureTexts(BuiltInFailureTexts());
  EXPECT_EQ(FailureTextLanguages(resource), carried);

  FailureTexts german;
  // German is looked up by its own ID in the serialized resource and composed with its
  // placeholders filled.
  ASSERT_TRUE(FindFailureTexts(resource.data(), resource.size(), 0x0407, german));
  EXPECT_EQ(Utf8(Composed(german, TEXT_SPACE)),
            "Auf Laufwerk D: ist nicht genug freier Speicherplatz, um das Setup zu entpacken.\n\nEs werden 1234 MB "
            "benötigt. Bitte schaffen Sie Platz und starten Sie das Setup erneut.");
}

// Which language's texts a user of each interface language gets.
struct LanguageChoice {
  std::string what;
  std::string file;
  // The user's interface language that is asked for.
  std::uint16_t wanted;
  // The language whose section must be chosen.
  std::uint16_t given;
};

void PrintTo(const LanguageChoice& c, std::ostream* out) { *out << c.what; }

class LanguageChoices : public ::testing::TestWithParam<LanguageChoice> {};

TEST_P(LanguageChoices, FollowTheUsersLanguageThenItsFamilyThenEnglish) {
  const std::vector<std::uint8_t> resource = Resource(GetParam().file);
  FailureTexts texts;
  ASSERT_TRUE(FindFailureTexts(resource.data(), resource.size(), GetParam().wanted, texts));
  EXPECT_EQ(texts.language, GetParam().given);
  // Rebuilds the section label from `given`: 0x0407 prints as 407 under %03X, which gives 0x0407,
  // the label that Section put into the damaged text.
  const std::string name = "0x0" + [&] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%03X", GetParam().given);
    return std::string(hex);
  }();
  EXPECT_EQ(Utf8(Composed(texts, TEXT_DAMAGED)), "D " + name);
}

// The order of sections matters. An English section of any variant is preferred over the first
// section, and the first is taken only when no English exists. 0x0404 never falls to 0x0804 but
// goes to English.
INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageChoices,
    ::testing::Values(
        LanguageChoice{"Exact", Section("0x0409") + Section("0x0407"), 0x0407, 0x0407},
        LanguageChoice{"SwissGermanGetsGerman", Section("0x0409") + Section("0x0407"), 0x0807, 0x0407},
        LanguageChoice{"BritishGetsAmerican", Section("0x0407") + Section("0x0409"), 0x0809, 0x0409},
        LanguageChoice{"SwedishGetsEnglish", Section("0x0407") + Section("0x0409"), 0x041D, 0x0409},
        LanguageChoice{"TraditionalChineseNeverGetsSimplified", Section("0x0804") + Section("0x0409"), 0x0404, 0x0409},
        LanguageChoice{"AnyEnglishBeforeTheFirst", Section("0x0407") + Section("0x0809"), 0x041D, 0x0809},
        LanguageChoice{"TheFirstWithoutEnglish", Section("0x040C") + Section("0x0407"), 0x041D, 0x040C}));

// Capacity 12 holds the 11 units of "S 0x0409 D:" plus its zero, so the text is cut in the middle.
// Capacity 1 leaves room for the zero only.
TEST(FailureTexts, PlaceholdersAreFilledAndALongTextIsCutWithItsZero) {
  const std::vector<std::uint8_t> resource = Resource(Section("0x0409"));
  FailureTexts texts;
  ASSERT_TRUE(FindFailureTexts(resource.data(), resource.size(), 0x0409, texts));
  EXPECT_EQ(Composed(texts, TEXT_SPACE), u"S 0x0409 D: 1234 MB");
  EXPECT_EQ(Composed(texts, TEXT_SPACE, 12), u"S 0x0409 D:");
  EXPECT_EQ(Composed(texts, TEXT_TITLE, 1), u"");
}

// The launcher never reads past its resource: every resource cut short is refused.
TEST(FailureTexts, AResourceCutAnywhereIsRefused) {
  // Every proper prefix, from 0 bytes up to one byte short of the whole, must fail both lookups.
  const std::vector<std::uint8_t> resource = Resource(Section("0x0409") + Section("0x0407"));
  FailureTexts texts;
  for (std::size_t size = 0; size < resource.size(); ++size) {
    const std::vector<std::uint8_t> cut(resource.begin(), resource.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(FindFailureTexts(cut.data(), cut.size(), 0x0409, texts)) << size;
    EXPECT_TRUE(FailureTextLanguages(cut).empty()) << size;
  }
  const std::vector<std::uint8_t> none = {0, 0};
  EXPECT_FALSE(FindFailureTexts(none.data(), none.size(), 0x0409, texts));
}

// Carriage returns, a comment line and a blank line are skipped, and the decimal section 1031
// equals 0x0407. Blanks around a text are trimmed, backslash-n becomes a line break and a doubled
// backslash becomes one. The last line has no line ending at all.
TEST(FailureTexts, FilesTakeLineEndingsOfEitherKindEscapesAndComments) {
  std::vector<LanguageTexts> languages;
  ASSERT_EQ(ParseFailureTexts("# ours\r\n\r\n[1031]\r\ntitle = Einrichtung\r\ndamaged =  a\\nb \\\\ c  \r\n"
                              "space={drive}{needed}\r\ntemp=t\r\nlaunch=l",
                              languages),
            "");
  ASSERT_EQ(languages.size(), 1u);
  EXPECT_EQ(languages[0].language, 0x0407);
  EXPECT_EQ(languages[0].text[TEXT_TITLE], u"Einrichtung");
  EXPECT_EQ(languages[0].text[TEXT_DAMAGED], u"a\nb \\ c");
}

struct FileRefusal {
  std::string what;
  std::string file;
  // The exact message expected, compared in full.
  std::string fault;
};

void PrintTo(const FileRefusal& c, std::ostream* out) { *out << c.what; }

class FileRefusals : public ::testing::TestWithParam<FileRefusal> {};

TEST_P(FileRefusals, NameTheLineAndWhatIsWrong) {
  std::vector<LanguageTexts> languages;
  EXPECT_EQ(ParseFailureTexts(GetParam().file, languages), GetParam().fault);
}

// Replaces the text of `key` in an English section while keeping its line number, so a fault is
// reported on that key's line. `key` must appear in Section, or find returns npos.
std::string WithText(const std::string& key, const std::string& text) {
  std::string file = Section("0x0409");
  const std::size_t at = file.find(key + " = ");
  const std::size_t end = file.find('\n', at);
  return file.replace(at, end - at, key + " = " + text);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FileRefusals,
    ::testing::Values(
        FileRefusal{"NotUtf8", Section("0x0409") + "# \xC3\x28\n", "it is not well-formed UTF-8"},
        FileRefusal{"Surrogate", Section("0x0409") + "# \xED\xA0\x80\n", "it is not well-formed UTF-8"},
        FileRefusal{"NoSection", "# nothing\n", "no [LANGID] section"},
        FileRefusal{"TextBeforeSection", "title = x\n" + Section("0x0409"),
                    "line 1: a text before the first [LANGID] section"},
        FileRefusal{"BadSection", "[German]\n", "line 1: give a section as [LANGID], 0x0407 or 1031 for German"},
        FileRefusal{"LanguageTwice", Section("0x0409") + Section("1033"), "line 7: language [1033] is given twice"},
        FileRefusal{"MissingText", "[0x0409]\ntitle = a\ndamaged = b\nspace = {drive} {needed}\ntemp = d\n",
                    "line 1: no launch text"},
        FileRefusal{"MissingTextBeforeTheNext", "[0x0409]\ntitle = a\n" + Section("0x0407"), "line 1: no damaged text"},
        FileRefusal{"UnknownKey", Section("0x0409") + "help = x\n",
                    "line 7: unknown key help (title, damaged, space, temp, launch)"},
        FileRefusal{"KeyTwice", Section("0x0409") + "temp = again\n", "line 7: temp is given twice"},
        FileRefusal{"NoEquals", Section("0x0409") + "temp\n", "line 7: give key = text"},
        FileRefusal{"Empty", WithText("temp", ""), "line 5: temp: an empty text"},
        FileRefusal{"TooLong", WithText("temp", std::string(1001, 'a')), "line 5: temp: a text longer than 1000 UTF-16 units"},
        FileRefusal{"TitleTooLong", WithText("title", std::string(201, 'a')),
                    "line 2: title: a text longer than 200 UTF-16 units"},
        FileRefusal{"ControlCharacter", WithText("temp", "a\x01b"), "line 5: temp: a control character"},
        FileRefusal{"C1ControlCharacter", WithText("temp", "a\xC2\x85z"), "line 5: temp: a control character"},
        FileRefusal{"UnknownEscape", WithText("temp", "a\\tb"),
                    "line 5: temp: an unknown escape (give \\n for a line break, \\\\ for a backslash)"},
        FileRefusal{"LineBreakInTitle", WithText("title", "a\\nb"), "line 2: title: a line break in the title"},
        FileRefusal{"UnknownPlaceholder", WithText("space", "{drive} {needed} {size}"),
                    "line 4: space: an unknown placeholder (only {drive} and {needed}, in the space text)"},
        FileRefusal{"PlaceholderElsewhere", WithText("damaged", "on {drive}"),
                    "line 3: damaged: a placeholder outside the space text"},
        FileRefusal{"SpaceWithoutTheRoom", WithText("space", "drive {drive}"), "line 4: space: no {needed}"}));

}  // namespace
