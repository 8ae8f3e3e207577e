#pragma once

#include "entry_name.h"

// The characters of stored names as this machine reads them: in its ANSI code page, where the
// launcher makes its files with the narrow-character calls (a double-byte code page such as 932
// taking two bytes a character, UTF-8 up to four).
class SystemCodePage : public NameCodePage {
 public:
  std::size_t CharacterLength(const char* bytes, std::size_t left) const override;
  char32_t Character(const char* bytes, std::size_t length) const override;
};
