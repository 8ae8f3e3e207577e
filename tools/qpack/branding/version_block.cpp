/*
 * Reads and writes VS_VERSION_INFO resources as a tree of nodes, each holding a length, a value
 * length, a type, a UTF-16 key, a value and children on 4-byte boundaries. ParseVersionBlock turns
 * the bytes into a VersionBlock that keeps the 52-byte fixed part, the single string table's
 * entries in order and the translation bytes. SerializeVersionBlock builds the tree again from
 * that struct alone, so other nodes of the parsed block are not written back. The setters change a
 * parsed block in place between those two calls.
 */
#include "version_block.h"

#include <cstring>

#include "utf.h"

namespace {

constexpr std::uint16_t TEXT_NODE = 1;
// These are byte offsets into the 52-byte fixed part. Each version is an MS word followed by an LS
// word, 8 bytes in all.
constexpr std::size_t FILE_VERSION_AT = 8;     // dwFileVersionMS in the fixed part
constexpr std::size_t PRODUCT_VERSION_AT = 16;  // dwProductVersionMS

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Rounds up to the next multiple of 4: 13 becomes 16, and 16 stays 16.
std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

struct Node {
  std::u16string key;
  std::uint16_t type = 0;
  std::vector<std::uint8_t> value;
  std::vector<Node> children;
};

// Parses the node at `at`, which must end by `limit`.
bool ParseNode(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t limit, Node& node) {
  // Every bound is checked against `limit`, the parent's end, so a child cannot claim bytes past
  // its parent or past the buffer.
  if (at + 6 > limit) return false;
  const std::size_t length = U16(b, at);
  const std::size_t valueLength = U16(b, at + 2);
  node.type = U16(b, at + 4);
  const std::size_t end = at + length;
  if (length < 6 || end > limit) return false;
  std::size_t p = at + 6;
  for (;; p += 2) {
    if (p + 2 > end) return false;
    const char16_t c = U16(b, p);
    if (c == 0) break;
    node.key += c;
  }
  // The key ends with a 16-bit zero, which the +2 steps over before padding to the value's
  // boundary.
  p = Align4(p + 2);
  // A text node's wValueLength counts 16-bit characters, terminator included, so its bytes are
  // twice that. Other nodes count bytes.
  const std::size_t valueBytes = node.type == TEXT_NODE ? valueLength * 2 : valueLength;
  // A value that runs past the node is refused unless it is empty. For an empty value whose padded
  // start lies beyond `end`, the min calls below give an empty range inside the node.
  if (p + valueBytes > end && valueBytes != 0) return false;
  node.value.assign(b.begin() + static_cast<std::ptrdiff_t>(std::min(p, end)),
                    b.begin() + static_cast<std::ptrdiff_t>(std::min(p + valueBytes, end)));
  p = Align4(p + valueBytes);
  while (p < end) {
    Node child;
    if (!ParseNode(b, p, end, child)) return false;
    // Steps over the child by its own wLength, then to the next 4-byte boundary, since wLength
    // counts no padding after the node.
    p = Align4(p + U16(b, p));
    node.children.push_back(std::move(child));
  }
  return true;
}

void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Pad4(std::vector<std::uint8_t>& out) { out.resize(Align4(out.size()), 0); }

void AppendText(std::vector<std::uint8_t>& out, const std::u16string& text) {
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// wLength, wValueLength, wType, the key, the value, then the children, each on a 4-byte boundary;
// wLength counts no padding after the node's last byte.
std::vector<std::uint8_t> Serialize(const std::u16string& key, std::uint16_t type, const std::vector<std::uint8_t>& value,
                                    std::size_t valueLength, const std::vector<std::vector<std::uint8_t>>& children) {
  // The three header words stay zero here and are filled in once the node's whole size is known.
  std::vector<std::uint8_t> out(6, 0);
  AppendText(out, key);
  Pad4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const auto& child : children) {
    Pad4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  // wLength is the size before any padding that a following sibling adds.
  PutU16(out, 0, out.size());
  PutU16(out, 2, valueLength);
  PutU16(out, 4, type);
  return out;
}

const Node* Child(const Node& node, const std::u16string& key) {
  for (const Node& child : node.children)
    if (child.key == key) return &child;
  return nullptr;
}

}  // namespace

bool ParseVersionBlock(const std::vector<std::uint8_t>& bytes, VersionBlock& block) {
  Node root;
  // Only a root whose value is exactly the 52 bytes of the fixed array is accepted.
  if (!ParseNode(bytes, 0, bytes.size(), root) || root.key != u"VS_VERSION_INFO" || root.value.size() != 52) return false;
  std::memcpy(block.fixed.data(), root.value.data(), 52);
  const Node* strings = Child(root, u"StringFileInfo");
  const Node* vars = Child(root, u"VarFileInfo");
  // A block is accepted only with exactly one string table and with a VarFileInfo node.
  if (strings == nullptr || strings->children.size() != 1 || vars == nullptr) return false;
  const Node& table = strings->children[0];
  block.tableKey = table.key;
  block.strings.clear();
  for (const Node& entry : table.children) {
    std::u16string value;
    // Reads the value as little-endian UTF-16 up to its first zero, so the stored terminator is
    // not kept in the string.
    for (std::size_t i = 0; i + 1 < entry.value.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(entry.value[i] | entry.value[i + 1] << 8);
      if (c == 0) break;
      value += c;
    }
    block.strings.emplace_back(entry.key, value);
  }
  const Node* translation = Child(*vars, u"Translation");
  if (translation == nullptr) return false;
  block.translation = translation->value;
  return true;
}

std::vector<std::uint8_t> SerializeVersionBlock(const VersionBlock& block) {
  std::vector<std::vector<std::uint8_t>> strings;
  for (const auto& [key, value] : block.strings) {
    // An empty value is present with a value length of 0 and no bytes.
    std::vector<std::uint8_t> text;
    // A non-empty value gets its terminator, so its value length is its character count plus one.
    // For example, "1.0" is stored as 4 characters in 8 bytes.
    if (!value.empty()) AppendText(text, value);
    strings.push_back(Serialize(key, TEXT_NODE, text, value.empty() ? 0 : value.size() + 1, {}));
  }
  // Container nodes carry no value. The string table and StringFileInfo are written as text nodes,
  // while Translation and the root are binary with the value length in bytes.
  const auto table = Serialize(block.tableKey, TEXT_NODE, {}, 0, strings);
  const auto translation = Serialize(u"Translation", 0, block.translation, block.translation.size(), {});
  const std::vector<std::uint8_t> fixed(block.fixed.begin(), block.fixed.end());
  return Serialize(u"VS_VERSION_INFO", 0, fixed, fixed.size(),
                   {Serialize(u"StringFileInfo", TEXT_NODE, {}, 0, {table}),
                    Serialize(u"VarFileInfo", TEXT_NODE, {}, 0, {translation})});
}

bool ParseVersionNumber(const std::string& text, VersionNumber& number) {
  number = VersionNumber{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < 4; ++part) {
    // An input that ends after a full part succeeds early with the remaining parts left at 0. For
    // example, "1.2" gives {1,2,0,0}, while "1." fails for lack of digits.
    if (part > 0 && at == text.size()) return true;
    if (part > 0 && text[at++] != '.') return false;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // At most six digits are read per part, so the value cannot overflow before the 65535 check.
    // "0000001" reads six zeros, then fails because the seventh character is not a '.'.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6; ++at, ++digits)
      value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
    if (digits == 0 || value > 65535) return false;
    number[part] = static_cast<std::uint16_t>(value);
  }
  return at == text.size();
}

void SetFixedVersion(VersionBlock& block, bool product, const VersionNumber& number) {
  const std::size_t at = product ? PRODUCT_VERSION_AT : FILE_VERSION_AT;
  const std::uint32_t ms = std::uint32_t{number[0]} << 16 | number[1];
  const std::uint32_t ls = std::uint32_t{number[2]} << 16 | number[3];
  for (int i = 0; i < 4; ++i) {
    block.fixed[at + i] = static_cast<std::uint8_t>(ms >> (8 * i));
    block.fixed[at + 4 + i] = static_cast<std::uint8_t>(ls >> (8 * i));
  }
}

std::string VersionString(const VersionBlock& block, const std::string& key) {
  // Keys are compared exactly in UTF-16, letter case included, and the first match wins.
  const std::u16string wanted = Utf16(key);
  for (const auto& [name, value] : block.strings)
    if (name == wanted) return Utf8(value);
  return {};
}

// Only a key already in the table can be set, so the table's keys and their order stay as parsed.
bool SetVersionString(VersionBlock& block, const std::string& key, const std::string& value) {
  const std::u16string wanted = Utf16(key);
  for (auto& [name, text] : block.strings) {
    if (name != wanted) continue;
    text = Utf16(value);
    return true;
  }
  return false;
}
