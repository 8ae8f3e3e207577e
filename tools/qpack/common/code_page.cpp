/*
 * Converts stored entry-name bytes between a Windows ANSI code page and names on this system. It
 * uses the Windows conversion calls on Windows and iconv elsewhere, so both give the same bytes.
 * Encode converts a name to bytes and accepts it only if Decode turns them back into the same
 * name. Text and Character work one character of one or two bytes at a time, Text for messages and
 * Character for the launcher's name rules.
 */
#include "code_page.h"

#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

std::string HexByte(unsigned char byte) {
  char text[5];
  // Five bytes hold backslash, x, two hex digits and the terminating NUL.
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

#ifdef _WIN32

bool ToWide(unsigned codePage, const std::string& bytes, std::wstring& wide) {
  wide.clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  // The first call only sizes the result. MB_ERR_INVALID_CHARS makes a byte the code page does not
  // define fail the call instead of becoming a replacement character.
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length) == length;
}

bool FromWide(unsigned codePage, const std::wstring& wide, std::string& bytes) {
  bytes.clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  // For CP_UTF8 the used-default flag must be null, and WC_ERR_INVALID_CHARS rejects bad input
  // instead. Other pages use WC_NO_BEST_FIT_CHARS, and any character that fell back to the default
  // fails the conversion.
  BOOL* lossyFlag = codePage == CP_UTF8 ? nullptr : &lossy;
  const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, lossyFlag);
  if (length <= 0 || lossy) return false;
  bytes.resize(static_cast<std::size_t>(length));
  return WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, nullptr, lossyFlag) == length &&
         !lossy;
}

#else

// Converts all of `in` between two encodings; false when a character has no exact form.
bool Convert(const char* from, const char* to, const std::string& in, std::string& out) {
  out.clear();
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  // The buffer is sized at four bytes per input byte plus slack. If it is too small, iconv fails
  // and the conversion returns false rather than a cut-off result.
  std::vector<char> buffer(in.size() * 4 + 16);
  char* source = const_cast<char*>(in.data());
  std::size_t sourceLeft = in.size();
  char* target = buffer.data();
  std::size_t targetLeft = buffer.size();
  // The second call flushes any pending shift state, and all input must have been consumed.
  const bool converted = iconv(converter, &source, &sourceLeft, &target, &targetLeft) != static_cast<std::size_t>(-1) &&
                         iconv(converter, nullptr, nullptr, &target, &targetLeft) != static_cast<std::size_t>(-1) &&
                         sourceLeft == 0;
  iconv_close(converter);
  if (converted) out.assign(buffer.data(), static_cast<std::size_t>(target - buffer.data()));
  return converted;
}

// The iconv name is the number after "CP", e.g. 1252 gives "CP1252".
std::string IconvName(unsigned codePage) { return "CP" + std::to_string(codePage); }

#endif

}  // namespace

bool CodePage::Supported(unsigned number) {
  return number == 874 || number == 932 || number == 936 || number == 949 || number == 950 ||
         (number >= 1250 && number <= 1258);
}

bool CodePage::Encode(const std::filesystem::path& file, std::string& bytes) const {
  std::filesystem::path back;
#ifdef _WIN32
  if (!FromWide(number_, file.filename().wstring(), bytes)) return false;
#else
  if (!Convert("UTF-8", IconvName(number_).c_str(), file.filename().string(), bytes)) return false;
#endif
  // Only what converts back to the same name is exact (no best fit, no composition).
  return Decode(bytes, back) && back == file.filename();
}

bool CodePage::Decode(const std::string& bytes, std::filesystem::path& name) const {
#ifdef _WIN32
  std::wstring wide;
  if (!ToWide(number_, bytes, wide)) return false;
  name = std::filesystem::path(wide);
#else
  std::string utf8;
  if (!Convert(IconvName(number_).c_str(), "UTF-8", bytes, utf8)) return false;
  name = std::filesystem::path(utf8);
#endif
  return true;
}

std::string CodePage::Text(const std::string& bytes) const {
  // Character by character, so that one undefined byte does not hide the rest of the name.
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    std::string piece;
    std::size_t taken = 0;
    // Tries one byte, then two. In a double-byte page a lead byte alone does not convert, so the
    // pair is taken.
    for (std::size_t length = 1; length <= 2 && at + length <= bytes.size() && taken == 0; ++length) {
#ifdef _WIN32
      std::wstring wide;
      if (ToWide(number_, bytes.substr(at, length), wide) && FromWide(CP_UTF8, wide, piece)) taken = length;
#else
      if (Convert(IconvName(number_).c_str(), "UTF-8", bytes.substr(at, length), piece)) taken = length;
#endif
    }
    // A byte that does not convert is shown as \xNN, and the scan resumes at the next byte.
    if (taken == 0) {
      piece = HexByte(static_cast<unsigned char>(bytes[at]));
      taken = 1;
    }
    text += piece;
    at += taken;
  }
  return text;
}

std::size_t CodePage::CharacterLength(const char* bytes, std::size_t left) const {
  for (std::size_t length = 1; length <= 2 && length <= left; ++length) {
    // A zero from Character means no character, so 0 is returned when neither one nor two bytes
    // form one.
    if (Character(bytes, length) != 0) return length;
  }
  return 0;
}

char32_t CodePage::Character(const char* bytes, std::size_t length) const {
  std::u16string units;
#ifdef _WIN32
  std::wstring wide;
  if (!ToWide(number_, std::string(bytes, length), wide)) return 0;
  units.assign(wide.begin(), wide.end());
#else
  std::string utf16;
  if (!Convert(IconvName(number_).c_str(), "UTF-16LE", std::string(bytes, length), utf16) || utf16.size() % 2 != 0) return 0;
  for (std::size_t i = 0; i < utf16.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) | static_cast<unsigned char>(utf16[i + 1]) << 8));
#endif
  // A single unit is the code point itself. A high surrogate and its partner combine: D83D DE00
  // gives 0x1F600. Anything else gives 0.
  if (units.size() == 1) return units[0];
  if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00)
    return 0x10000 + ((char32_t{units[0]} - 0xD800) << 10) + (char32_t{units[1]} - 0xDC00);
  return 0;
}

std::string EscapeControls(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and up pass through, so multibyte UTF-8 characters stay whole.
    out += byte < 0x20 || byte == 0x7F ? HexByte(byte) : std::string(1, c);
  }
  return out;
}
