#pragma once

#include <cstddef>
#include <string_view>

#include "paths.h"

// How the bytes of a stored entry name read as characters in the ANSI code page they are meant for:
// the launcher reads them in its machine's code page, qpack in the one it packs for.
class NameCodePage {
 public:
  // How many bytes, from 1 to 4, the character starting at `bytes` takes (`left` of them are
  // there): 2 for a double-byte character of a code page such as 932. 0 when they form no complete
  // character (a lead byte at the end).
  virtual std::size_t CharacterLength(const char* bytes, std::size_t left) const = 0;
  // The Unicode character those `length` bytes stand for; 0 when they stand for none.
  virtual char32_t Character(const char* bytes, std::size_t length) const = 0;

 protected:
  ~NameCodePage() = default;
};

// Windows-1252 (Western European): every byte a character. qpack packs names for it by default.
const NameCodePage& WesternEuropeanCodePage();

// Whether `name` may become a file directly inside the extraction directory, its bytes read as
// characters of `codePage`: 1 to 259 bytes of whole characters, no control character, none of
// \ / : * ? " < > |, not "." or "..", no trailing dot or blank (Windows drops them, and the file
// would be another's), and not a device name that Windows reserves (CON, PRN, AUX,
// NUL, COM0-9 and LPT0-9, COM and LPT with a superscript 1, 2 or 3 too, also with an extension).
// The bytes of a double-byte character are never taken for characters of their own: the second
// byte of a Japanese name may be that of \ or |.
bool IsSafeEntryName(std::string_view name, const NameCodePage& codePage);

// Writes `directory`, a separator (none when the directory already ends with one) and `name` into
// the zero-filled `path`. Returns false, leaving `path` all zeros, when the directory is empty or
// the result would not fit.
bool ComposeEntryPath(const char* directory, std::string_view name, char (&path)[PATH_BUFFER_SIZE]);
