#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "failure_texts.h"

// The texts a launcher made with --messages shows when a run that showed its splash fails, by
// language, as a release writes them (UTF-8) and as the launcher carries them ("MESSAGES" 111).
struct LanguageTexts {
  std::uint16_t language = 0;
  std::u16string text[FAILURE_TEXT_COUNT];
};

// The longest title and the longest other text, in UTF-16 units, that the launcher shows whole.
constexpr std::size_t FAILURE_TITLE_LIMIT = 200;
constexpr std::size_t FAILURE_TEXT_LIMIT = 1000;

// Reads a messages file: comments ("#") and blank lines aside, a section per language, headed
// "[LANGID]" (0x0407 or 1031), holding exactly the texts title, damaged, space, temp and launch as
// "key = text", where "\n" is a line break and "\\" a backslash; "{drive}" and "{needed}" must both
// stand in the space text and nowhere else. Returns an empty string, or the fault naming its line:
// malformed UTF-8, a section or key missing, unknown or repeated, an empty text or one too long, a
// control character, an unknown escape or placeholder.
std::string ParseFailureTexts(const std::string& file, std::vector<LanguageTexts>& languages);

// The ten languages every launcher made with --messages builtin carries: English, German, French,
// Spanish, Italian, Portuguese, Russian, Japanese, Simplified Chinese and Korean.
std::vector<LanguageTexts> BuiltInFailureTexts();

// The "MESSAGES" resource the launcher reads (failure_texts.h).
std::vector<std::uint8_t> SerializeFailureTexts(const std::vector<LanguageTexts>& languages);

// The languages carried by a "MESSAGES" resource, in its order; empty when it cannot be read whole.
std::vector<std::uint16_t> FailureTextLanguages(const std::vector<std::uint8_t>& resource);
