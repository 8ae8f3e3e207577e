#pragma once

#include <cstddef>
#include <cstdint>

// The texts with which a launcher made with qpack --messages tells the person who started it why
// its run failed: a title and one text per cause, in as many languages as the release carries, in
// its "MESSAGES" 111 resource.
//
// The resource, every number a little-endian 16-bit one: the count of languages; then for each, its
// Windows language id and its FAILURE_TEXT_COUNT texts in the order of FailureText, each as its
// length in UTF-16 units followed by those units. qpack writes it; the launcher reads it without
// trusting a length to stay within it.
enum FailureText : int {
  TEXT_TITLE,
  TEXT_DAMAGED,  // the download is damaged: download it again
  TEXT_SPACE,    // not enough free space: {needed} on drive {drive}
  TEXT_TEMP,     // the temporary folder cannot be used
  TEXT_LAUNCH,   // the setup program could not be started
  FAILURE_TEXT_COUNT
};

// The texts of one language: where each begins in the resource (UTF-16LE, possibly unaligned) and
// its length in units.
struct FailureTexts {
  std::uint16_t language = 0;
  const std::uint8_t* text[FAILURE_TEXT_COUNT] = {};
  std::uint16_t length[FAILURE_TEXT_COUNT] = {};
};

// Finds the texts for `language` in `resource` (`size` bytes): those of the very language; else of
// the same primary language, except Chinese, whose scripts differ by sublanguage; else English
// (United States, then any); else the first carried. False when the resource holds no language or
// runs past its end anywhere.
bool FindFailureTexts(const std::uint8_t* resource, std::size_t size, std::uint16_t language, FailureTexts& found);

// Writes text `which` into `out` (`capacity` units, ending with a zero), with "{drive}" and
// "{needed}" replaced by the zero-ended `drive` and `needed`; a text too long is cut. Returns the
// units written before the zero.
std::size_t ComposeFailureText(const FailureTexts& texts, FailureText which, const char16_t* drive,
                               const char16_t* needed, char16_t* out, std::size_t capacity);
