/*
 * Helpers for wide text in fixed buffers: length counting, case folding of ASCII letters alone,
 * comparison against a capitalised literal, and TextWriter, which appends while leaving room for
 * the terminating zero.
 */
#include "wide_text.h"

#include <cstring>

std::size_t TextLength(const wchar_t* text) {
  std::size_t length = 0;
  while (text[length] != L'\0') ++length;
  return length;
}

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameAsciiText(const wchar_t* text, std::size_t length, const wchar_t* upper) {
  if (TextLength(upper) != length) return false;
  for (std::size_t at = 0; at < length; ++at) {
    if (AsciiUpper(text[at]) != upper[at]) return false;
  }
  return true;
}

TextWriter::TextWriter(wchar_t* buffer, std::size_t size) : buffer_(buffer), size_(size) {
  std::memset(buffer_, 0, size_ * sizeof(wchar_t));
}

void TextWriter::Put(const wchar_t* text, std::size_t length) {
  // A zero must stay after the text: with size 4, three characters fit and a fourth fails. Once a
  // Put fails, every later Put is refused.
  if (!fits_ || length >= size_ - at_) {
    fits_ = false;
    return;
  }
  std::memcpy(buffer_ + at_, text, length * sizeof(wchar_t));
  at_ += length;
}
