#pragma once

#include <cstdint>
#include <string>

// UTF-8 and UTF-16 text, converted both ways (the version block stores UTF-16, qpack's command line
// and output are UTF-8). Characters beyond U+FFFF become surrogate pairs and back.
std::u16string Utf16(const std::string& utf8);
std::string Utf8(const std::u16string& text);
// Appends the character `code` (up to U+10FFFF) to `out` as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t code);
// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool IsWellFormedUtf8(const std::string& text);
