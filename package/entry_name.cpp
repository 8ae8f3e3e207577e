#include "entry_name.h"

#include <cstring>

namespace {

constexpr std::size_t MAX_NAME_LENGTH = PATH_BUFFER_SIZE - 1;

// Windows-1252's characters for the bytes 0x80 to 0x9F (0 where it defines none); from 0xA0 on,
// every byte is the Unicode character of the same number.
constexpr char16_t WESTERN_EUROPEAN_80_9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

class WesternEuropean : public NameCodePage {
 public:
  std::size_t CharacterLength(const char*, std::size_t left) const override { return left > 0 ? 1 : 0; }
  char32_t Character(const char* bytes, std::size_t length) const override {
    if (length != 1) return 0;
    const auto byte = static_cast<unsigned char>(bytes[0]);
    return byte >= 0x80 && byte < 0xA0 ? WESTERN_EUROPEAN_80_9F[byte - 0x80] : byte;
  }
};

// A name read as characters: each one's bytes and Unicode value.
struct NameCharacter {
  std::string_view bytes;
  char32_t unicode;
};

bool IsForbiddenCharacter(const NameCharacter& c) {
  if (c.bytes.size() != 1 || c.unicode >= 0x80) return false;
  return c.unicode < 32 || std::strchr("\\/:*?\"<>|", static_cast<char>(c.unicode)) != nullptr;
}

char32_t UpperAscii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool StartsWithAscii(const NameCharacter* characters, std::size_t count, const char* upper) {
  const std::size_t length = std::strlen(upper);
  if (count < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (UpperAscii(characters[i].unicode) != static_cast<char32_t>(upper[i])) return false;
  }
  return true;
}

// The digits Windows reads after COM or LPT in a device name: 0 to 9 and the superscripts 1, 2, 3.
bool IsDeviceDigit(char32_t c) { return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3; }

// CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM¹-³ and LPT¹-³ name devices on Windows, whatever extension
// follows and with trailing blanks before it. `stem` is the part before the first dot.
bool IsReservedDeviceName(const NameCharacter* stem, std::size_t count) {
  while (count > 0 && stem[count - 1].unicode == ' ') --count;
  if (count == 3) {
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
      if (StartsWithAscii(stem, count, device)) return true;
    }
  }
  return count == 4 && (StartsWithAscii(stem, count, "COM") || StartsWithAscii(stem, count, "LPT")) &&
         IsDeviceDigit(stem[3].unicode);
}

}  // namespace

const NameCodePage& WesternEuropeanCodePage() {
  static const WesternEuropean codePage;
  return codePage;
}

bool IsSafeEntryName(std::string_view name, const NameCodePage& codePage) {
  if (name.empty() || name.size() > MAX_NAME_LENGTH) return false;
  if (name == "." || name == "..") return false;
  // Only the first few characters matter for a device name: COM1 and a dot take five.
  constexpr std::size_t STEM_CHARACTERS = 8;
  NameCharacter stem[STEM_CHARACTERS];
  std::size_t stemLength = 0;
  bool inStem = true;
  char32_t last = 0;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = codePage.CharacterLength(name.data() + at, name.size() - at);
    if (length == 0 || length > name.size() - at) return false;
    const NameCharacter c{name.substr(at, length), codePage.Character(name.data() + at, length)};
    if (IsForbiddenCharacter(c)) return false;
    last = c.bytes.size() == 1 ? c.unicode : 0;
    if (c.bytes.size() == 1 && c.unicode == '.') inStem = false;
    if (inStem) {
      if (stemLength < STEM_CHARACTERS) stem[stemLength] = c;
      ++stemLength;
    }
    at += length;
  }
  // Windows drops a name's trailing dots and blanks: "setup.exe." would be written as "setup.exe".
  if (last == '.' || last == ' ') return false;
  return stemLength > STEM_CHARACTERS || !IsReservedDeviceName(stem, stemLength);
}

bool ComposeEntryPath(const char* directory, std::string_view name, char (&path)[PATH_BUFFER_SIZE]) {
  std::memset(path, 0, sizeof path);
  const std::size_t dirLength = std::strlen(directory);
  if (dirLength == 0) return false;
  const bool needsSeparator = directory[dirLength - 1] != PATH_SEPARATOR;
  const std::size_t total = dirLength + (needsSeparator ? 1 : 0) + name.size();
  if (total > PATH_BUFFER_SIZE - 1) return false;
  std::memcpy(path, directory, dirLength);
  std::size_t at = dirLength;
  if (needsSeparator) path[at++] = PATH_SEPARATOR;
  std::memcpy(path + at, name.data(), name.size());
  return true;
}
