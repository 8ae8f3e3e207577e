/*
 * Splits stored names into characters by this machine's ANSI code page. CharacterLength sizes the
 * next character from its lead byte, and Character converts exactly those bytes into one code
 * point.
 */
#include "system_code_page.h"

#include <windows.h>

namespace {

// The length of the UTF-8 sequence that `lead` opens; 0 for a byte that opens none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0, 0xC1 and bytes above 0xF4 open only overlong or out-of-range forms, so they count as no
  // lead.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::size_t SystemCodePage::CharacterLength(const char* bytes, std::size_t left) const {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = GetACP() == CP_UTF8 ? Utf8Length(lead) : IsDBCSLeadByte(lead) ? 2 : 1;
  return length <= left ? length : 0;
}

char32_t SystemCodePage::Character(const char* bytes, std::size_t length) const {
  wchar_t units[2] = {};
  const int count = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), units, 2);
  if (count == 1) return units[0];
  if (count == 2 && units[0] >= 0xD800 && units[0] < 0xDC00) {
    // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (static_cast<char32_t>(units[1]) - 0xDC00);
  }
  return 0;
}
