/*
 * Walks DER bytes without copying. Next reads a tag and a short- or long-form length, returns
 * views of the content and of the whole element, and steps past it; NextIf tries Next on a copy
 * and keeps the step only when the tag matches. OidText and TimeText render OID and time content
 * as text.
 */
#include "der.h"

#include <cstring>

bool DerReader::Next(DerElement& element) {
  if (at_ == nullptr || end_ - at_ < 2) return false;
  const std::uint8_t* start = at_;
  const std::uint8_t tag = *at_++;
  // High tag numbers (a tag byte of xx11111) never occur in these structures.
  if ((tag & 0x1F) == 0x1F) return false;
  std::size_t length = *at_++;
  // Long form: the low seven bits count the length bytes that follow, most significant first, so
  // 0x82 0x01 0x00 gives 256.
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > sizeof(std::size_t) || static_cast<std::size_t>(end_ - at_) < bytes) return false;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | *at_++;
  }
  if (static_cast<std::size_t>(end_ - at_) < length) {
    // A length running past the end empties the reader, so every later call returns false.
    at_ = end_ = nullptr;
    return false;
  }
  element.tag = tag;
  element.content = at_;
  element.length = length;
  element.whole = start;
  at_ += length;
  element.wholeLength = static_cast<std::size_t>(at_ - start);
  return true;
}

bool DerReader::NextIf(std::uint8_t tag, DerElement& element) {
  // The copy lets a missing or mismatched element leave this reader where it was.
  DerReader peek = *this;
  DerElement next;
  if (!peek.Next(next) || next.tag != tag) return false;
  *this = peek;
  element = next;
  return true;
}

std::string OidText(const DerElement& element) {
  if (!element.Is(DER_OID) || element.length == 0) return {};
  std::string text = std::to_string(element.content[0] / 40) + "." + std::to_string(element.content[0] % 40);
  unsigned long long value = 0;
  for (std::size_t i = 1; i < element.length; ++i) {
    // Later arcs are base 128, with the high bit set on every byte but an arc's last: 0x86 0x48
    // gives 6 × 128 + 72 = 840.
    value = value << 7 | (element.content[i] & 0x7F);
    if ((element.content[i] & 0x80) == 0) {
      text += "." + std::to_string(value);
      value = 0;
    }
  }
  return text;
}

bool IsOid(const DerElement& element, const char* dotted) { return OidText(element) == dotted; }

std::string TimeText(const DerElement& element) {
  const std::string raw(reinterpret_cast<const char*>(element.content), element.length);
  std::string digits;
  if (element.Is(DER_UTC_TIME) && raw.size() >= 12) {
    // Two-digit years: 50 to 99 are of the 1900s, the rest of the 2000s.
    digits = (raw[0] >= '5' ? "19" : "20") + raw.substr(0, 12);
  } else if (element.Is(DER_GENERALIZED_TIME) && raw.size() >= 14) {
    digits = raw.substr(0, 14);
  } else {
    return {};
  }
  for (char c : digits)
    if (c < '0' || c > '9') return {};
  return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + "T" + digits.substr(8, 2) + ":" +
         digits.substr(10, 2) + ":" + digits.substr(12, 2) + "Z";
}
