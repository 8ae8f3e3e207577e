/*
 * Parses a release's UTF-8 messages file into per-language failure texts, checking that the
 * launcher can show each one, and writes them into the binary "MESSAGES" layout. ParseFailureTexts
 * goes through the file line by line, opening one LanguageTexts per section and filling its slots
 * by key index. BuiltInFailureTexts runs the same parser over the embedded file.
 * SerializeFailureTexts writes little-endian 16-bit counts, language ids, lengths and UTF-16
 * units. FailureTextLanguages walks that same layout back to list only the language ids.
 */
#include "failure_texts_file.h"

#include <algorithm>
#include <cstdlib>

#include "built_in_messages.h"
#include "utf.h"

namespace {

const char* const KEYS[FAILURE_TEXT_COUNT] = {"title", "damaged", "space", "temp", "launch"};
const char* const PLACEHOLDERS[] = {"{drive}", "{needed}"};

std::string Trim(const std::string& text) {
  // Carriage returns are trimmed as well, so files with CRLF line ends read the same as LF ones.
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ParseLanguage(const std::string& text, std::uint16_t& language) {
  char* end = nullptr;
  // Base 0 reads "0x0407" as hex and "1031" as decimal; a leading zero, as in "02007", makes it
  // octal.
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  // The whole text must be consumed, and 0 or values above 16 bits are rejected.
  if (text.empty() || *end != '\0' || value == 0 || value > 0xFFFF) return false;
  language = static_cast<std::uint16_t>(value);
  return true;
}

// The text of `value` with its escapes undone; an empty string and `fault` set when one is unknown.
std::string Unescape(const std::string& value, std::string& fault) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
    } else if (i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
      out += value[++i] == 'n' ? '\n' : '\\';
    } else {
      fault = "an unknown escape (give \\n for a line break, \\\\ for a backslash)";
      return {};
    }
  }
  return out;
}

// What the launcher cannot show of `text` (key `which`), or an empty string.
std::string Unshowable(const std::u16string& text, int which) {
  if (text.empty()) return "an empty text";
  // Lengths are counted in UTF-16 units after conversion, so a character outside the BMP counts as
  // two.
  const std::size_t limit = which == TEXT_TITLE ? FAILURE_TITLE_LIMIT : FAILURE_TEXT_LIMIT;
  if (text.size() > limit) return "a text longer than " + std::to_string(limit) + " UTF-16 units";
  for (const char16_t unit : text) {
    // Control characters other than line feed, the C1 range 0x7F to 0x9F and the noncharacters
    // U+FFFE and U+FFFF are all refused.
    if ((unit < 0x20 && unit != u'\n') || (unit >= 0x7F && unit < 0xA0) || unit == 0xFFFE || unit == 0xFFFF)
      return "a control character";
  }
  if (which == TEXT_TITLE && text.find(u'\n') != std::u16string::npos) return "a line break in the title";
  // Every brace opens a placeholder, and the placeholders stand in the space text alone, both.
  for (std::size_t at = text.find(u'{'); at != std::u16string::npos; at = text.find(u'{', at + 1)) {
    // Example: "{drive}x" matches "{drive}"; a brace followed by "{size}" matches neither name and
    // is refused.
    bool known = false;
    for (const char* placeholder : PLACEHOLDERS) {
      const std::u16string name = Utf16(placeholder);
      known = known || text.compare(at, name.size(), name) == 0;
    }
    if (!known) return "an unknown placeholder (only {drive} and {needed}, in the space text)";
    if (which != TEXT_SPACE) return "a placeholder outside the space text";
  }
  // The space text must hold both placeholders, e.g. "Need {needed} on {drive}".
  if (which == TEXT_SPACE) {
    for (const char* placeholder : PLACEHOLDERS)
      if (text.find(Utf16(placeholder)) == std::u16string::npos) return std::string("no ") + placeholder;
  }
  return {};
}

std::string Missing(const bool (&given)[FAILURE_TEXT_COUNT]) {
  // Only the first absent key, in KEYS order, is reported.
  for (int which = 0; which < FAILURE_TEXT_COUNT; ++which)
    if (!given[which]) return "no " + std::string(KEYS[which]) + " text";
  return {};
}

// Little-endian, low byte first, the order that FailureTextLanguages reads back.
void PutNumber(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::string ParseFailureTexts(const std::string& file, std::vector<LanguageTexts>& languages) {
  // Any earlier contents are discarded, so a failed parse can leave only the sections read before
  // the fault.
  languages.clear();
  if (!IsWellFormedUtf8(file)) return "it is not well-formed UTF-8";
  bool given[FAILURE_TEXT_COUNT] = {};
  std::size_t sectionLine = 0;
  // Checks the section being closed; sectionLine points the fault at its header line rather than
  // the line where the next section starts.
  const auto endSection = [&]() -> std::string {
    if (languages.empty()) return {};
    const std::string missing = Missing(given);
    return missing.empty() ? std::string() : "line " + std::to_string(sectionLine) + ": " + missing;
  };
  std::size_t number = 0;
  // Using <= lets the text after the last newline be read as a final line; a file ending in a
  // newline yields one extra empty line, which is skipped.
  for (std::size_t start = 0; start <= file.size();) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    const std::string line = Trim(file.substr(start, end - start));
    start = end + 1;
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      // Each new header first closes the previous section, so missing keys are reported before the
      // new language is read.
      if (std::string fault = endSection(); !fault.empty()) return fault;
      LanguageTexts texts;
      // "[" alone fails the back() test before substr could see a size below 2; "[]" leaves an
      // empty id, which ParseLanguage refuses.
      if (line.back() != ']' || !ParseLanguage(Trim(line.substr(1, line.size() - 2)), texts.language))
        return where + "give a section as [LANGID], 0x0407 or 1031 for German";
      // Ids are compared as numbers, so [0x0407] and [1031] count as the same language.
      for (const LanguageTexts& earlier : languages)
        if (earlier.language == texts.language) return where + "language " + line + " is given twice";
      languages.push_back(texts);
      // The given flags belong to one section and are reset for each new language.
      std::fill(std::begin(given), std::end(given), false);
      sectionLine = number;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (languages.empty()) return where + "a text before the first [LANGID] section";
    if (equals == std::string::npos) return where + "give key = text";
    const std::string key = Trim(line.substr(0, equals));
    // which ends as the key's slot index, or FAILURE_TEXT_COUNT when no key matches.
    int which = 0;
    while (which < FAILURE_TEXT_COUNT && key != KEYS[which]) ++which;
    if (which == FAILURE_TEXT_COUNT) return where + "unknown key " + key + " (title, damaged, space, temp, launch)";
    if (given[which]) return where + key + " is given twice";
    std::string fault;
    const std::string text = Unescape(Trim(line.substr(equals + 1)), fault);
    const std::u16string units = Utf16(text);
    // An escape fault is kept in preference to a showability fault, since the text was already
    // cleared.
    if (fault.empty()) fault = Unshowable(units, which);
    if (!fault.empty()) return where + key + ": " + fault;
    given[which] = true;
    languages.back().text[which] = units;
  }
  // The last section has no following header, so it is closed here.
  if (std::string fault = endSection(); !fault.empty()) return fault;
  if (languages.empty()) return "no [LANGID] section";
  return {};
}

std::vector<LanguageTexts> BuiltInFailureTexts() {
  std::vector<LanguageTexts> languages;
  const std::string file(reinterpret_cast<const char*>(BUILT_IN_MESSAGES), sizeof BUILT_IN_MESSAGES);
  // The result is ignored; any fault leaves whatever sections were parsed before it.
  ParseFailureTexts(file, languages);  // checked by the tests
  return languages;
}

std::vector<std::uint8_t> SerializeFailureTexts(const std::vector<LanguageTexts>& languages) {
  std::vector<std::uint8_t> out;
  // Layout: count, then for each language its id followed by FAILURE_TEXT_COUNT length-prefixed
  // UTF-16 texts. Example: one language with five 3-unit texts takes 2 + 2 + 5 × (2 + 6) = 44
  // bytes.
  PutNumber(out, static_cast<std::uint16_t>(languages.size()));
  for (const LanguageTexts& texts : languages) {
    PutNumber(out, texts.language);
    for (const std::u16string& text : texts.text) {
      // Lengths are stored in units, not bytes; parsed texts stay within FAILURE_TEXT_LIMIT.
      PutNumber(out, static_cast<std::uint16_t>(text.size()));
      for (const char16_t unit : text) PutNumber(out, unit);
    }
  }
  return out;
}

std::vector<std::uint16_t> FailureTextLanguages(const std::vector<std::uint8_t>& resource) {
  // Callers check that two bytes remain at `at` before reading.
  const auto number = [&](std::size_t at) { return static_cast<std::uint16_t>(resource[at] | resource[at + 1] << 8); };
  std::vector<std::uint16_t> languages;
  std::size_t at = 2;
  // A resource shorter than the count field gives no languages.
  if (resource.size() < at) return {};
  for (std::uint16_t count = number(0); count > 0; --count) {
    // Sizes are compared by subtraction from resource.size(), and `at` never passes it, so no sum
    // can wrap.
    if (resource.size() - at < 2) return {};
    languages.push_back(number(at));
    at += 2;
    for (int which = 0; which < FAILURE_TEXT_COUNT; ++which) {
      if (resource.size() - at < 2) return {};
      const std::size_t length = number(at);
      at += 2;
      // Dividing the remaining bytes by two compares them in units; e.g. 5 bytes left hold 2
      // units, so a length of 3 fails. Trailing bytes after the last language are ignored.
      if ((resource.size() - at) / 2 < length) return {};
      at += 2 * length;
    }
  }
  return languages;
}
