#pragma once

#include <cstddef>

// Wide text in buffers of fixed size, as the launcher builds command lines and paths.

// The number of characters before the terminating zero.
std::size_t TextLength(const wchar_t* text);

// The ASCII capital of `c`; every other character as it is.
wchar_t AsciiUpper(wchar_t c);

// Whether `text`'s first `length` characters are `upper` (in capitals) but for the case of ASCII
// letters, and `upper` has no more.
bool SameAsciiText(const wchar_t* text, std::size_t length, const wchar_t* upper);

// Appends to a zero-filled buffer of `size` characters; remembers whether anything did not fit, in
// which case the buffer keeps what fitted before.
class TextWriter {
 public:
  TextWriter(wchar_t* buffer, std::size_t size);
  void Put(const wchar_t* text, std::size_t length);
  void Put(const wchar_t* text) { Put(text, TextLength(text)); }
  bool Fits() const { return fits_; }

 private:
  wchar_t* buffer_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool fits_ = true;
};
