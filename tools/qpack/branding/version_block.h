#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The launcher's version block (a VS_VERSION_INFO resource), as qpack reads and writes it: the
// fixed part, one string table with its key and its values in order, and the translation. Written
// back, it keeps that layout: the key order, empty values present with a value length of 0, every
// node on a 4-byte boundary and no padding after a node's last byte.
struct VersionBlock {
  std::array<std::uint8_t, 52> fixed{};  // VS_FIXEDFILEINFO
  std::u16string tableKey;               // language and code page in hexadecimal, "040904b0"
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  std::vector<std::uint8_t> translation;  // the Translation value: pairs of language and code page
};

// Parses a version block; false when it is not one of this layout.
bool ParseVersionBlock(const std::vector<std::uint8_t>& bytes, VersionBlock& block);

std::vector<std::uint8_t> SerializeVersionBlock(const VersionBlock& block);

// A version number A.B.C.D, each part 0 to 65535.
using VersionNumber = std::array<std::uint16_t, 4>;

// Parses "A", "A.B", "A.B.C" or "A.B.C.D", the parts not given 0; false when it is not one to four
// numbers of that range.
bool ParseVersionNumber(const std::string& text, VersionNumber& number);

// Sets the fixed part's file version (dwFileVersionMS and LS) or product version.
void SetFixedVersion(VersionBlock& block, bool product, const VersionNumber& number);

// The value of `key` as UTF-8, or an empty string.
std::string VersionString(const VersionBlock& block, const std::string& key);

// Sets the value of `key`, one of the table's keys, to the UTF-8 `value`; false when the table has
// no such key.
bool SetVersionString(VersionBlock& block, const std::string& key, const std::string& value);
