/*
 * Reads a resource of failure texts in several languages and fills one message from it.
 * FindFailureTexts reads a count and then, for each language, its identifier and its texts, each
 * stored as a length in UTF-16 units followed by those units. It scores each language with Fit and
 * keeps the best. ComposeFailureText then copies one text, replacing the {drive} and {needed}
 * placeholders with the given values and cutting the result at the output's capacity.
 */
#include "failure_texts.h"

namespace {

constexpr std::uint16_t LANGUAGE_ENGLISH_US = 0x0409;
constexpr std::uint16_t PRIMARY_ENGLISH = 0x09;
constexpr std::uint16_t PRIMARY_CHINESE = 0x04;

// A LANGID's low 10 bits are its primary language.
std::uint16_t Primary(std::uint16_t language) { return language & 0x3FF; }

// Reads the resource's little-endian numbers, never past its end.
class Reader {
 public:
  Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  bool Number(std::uint16_t& value) {
    if (size_ - at_ < 2) return false;
    value = static_cast<std::uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  bool Skip(std::size_t count, const std::uint8_t*& start) {
    // Divides the remaining bytes rather than multiplying `count`, so a large length cannot
    // overflow. The text stays where it is and is only pointed at.
    if ((size_ - at_) / 2 < count) return false;
    start = bytes_ + at_;
    at_ += count * 2;
    return true;
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool ReadLanguage(Reader& reader, FailureTexts& texts) {
  if (!reader.Number(texts.language)) return false;
  for (int which = 0; which < FAILURE_TEXT_COUNT; ++which) {
    if (!reader.Number(texts.length[which]) || !reader.Skip(texts.length[which], texts.text[which])) return false;
  }
  return true;
}

// How well a carried language suits `wanted`: higher is better, 0 only for the first one carried.
int Fit(std::uint16_t carried, std::uint16_t wanted, bool first) {
  if (carried == wanted) return 5;
  // Chinese variants share a primary language but score 4 only on an exact match; a different
  // Chinese variant falls to the English scores.
  if (Primary(carried) == Primary(wanted) && Primary(wanted) != PRIMARY_CHINESE) return 4;
  if (carried == LANGUAGE_ENGLISH_US) return 3;
  if (Primary(carried) == PRIMARY_ENGLISH) return 2;
  return first ? 1 : 0;
}

bool Matches(const std::uint8_t* text, std::size_t left, const char* placeholder, std::size_t& length) {
  length = 0;
  for (; placeholder[length] != '\0'; ++length) {
    if (length >= left || text[2 * length] != static_cast<std::uint8_t>(placeholder[length]) || text[2 * length + 1] != 0)
      return false;
  }
  return true;
}

}  // namespace

bool FindFailureTexts(const std::uint8_t* resource, std::size_t size, std::uint16_t language, FailureTexts& found) {
  Reader reader(resource, size);
  std::uint16_t count = 0;
  if (!reader.Number(count) || count == 0) return false;
  int best = -1;
  for (std::uint16_t index = 0; index < count; ++index) {
    FailureTexts texts;
    // A damaged record fails the whole search, even after a good fit has been copied into `found`.
    if (!ReadLanguage(reader, texts)) return false;
    const int fit = Fit(texts.language, language, index == 0);
    // Strict > keeps the earlier of two equal fits. The first language scores at least 1, so it
    // replaces the starting -1.
    if (fit > best) {
      best = fit;
      found = texts;
    }
  }
  return true;
}

std::size_t ComposeFailureText(const FailureTexts& texts, FailureText which, const char16_t* drive,
                               const char16_t* needed, char16_t* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t written = 0;
  const auto put = [&](char16_t unit) {
    // Keeps one unit for the terminator: with capacity 4, three units are written and the rest are
    // dropped.
    if (written + 1 < capacity) out[written++] = unit;
  };
  const std::uint8_t* text = texts.text[which];
  const std::size_t length = texts.length[which];
  for (std::size_t at = 0; at < length;) {
    std::size_t taken = 0;
    const char16_t* value = nullptr;
    // Each placeholder is matched unit by unit against its ASCII spelling in UTF-16LE; any other
    // text, a lone brace included, is copied as it is.
    if (Matches(text + 2 * at, length - at, "{drive}", taken)) {
      value = drive;
    } else if (Matches(text + 2 * at, length - at, "{needed}", taken)) {
      value = needed;
    }
    if (value != nullptr) {
      while (*value != 0) put(*value++);
      at += taken;
    } else {
      put(static_cast<char16_t>(text[2 * at] | text[2 * at + 1] << 8));
      ++at;
    }
  }
  out[written] = 0;
  return written;
}
