#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A reader of DER, the encoding of the signatures and certificates in an Authenticode signature:
// just enough of it to walk their structures. Nothing is copied; every view points into the bytes
// given, which must outlive it.

// One element: its tag, its content, and the whole of it (tag and length included).
struct DerElement {
  std::uint8_t tag = 0;
  const std::uint8_t* content = nullptr;
  std::size_t length = 0;
  const std::uint8_t* whole = nullptr;
  std::size_t wholeLength = 0;

  bool Is(std::uint8_t wanted) const { return whole != nullptr && tag == wanted; }
};

// The elements one after the other inside a constructed element's content (or any run of bytes).
class DerReader {
 public:
  DerReader() = default;
  DerReader(const std::uint8_t* bytes, std::size_t length) : at_(bytes), end_(bytes + length) {}
  explicit DerReader(const DerElement& constructed) : DerReader(constructed.content, constructed.length) {}

  // The next element; false (and nothing more from this reader) when none is there or it is malformed.
  bool Next(DerElement& element);
  // The next element when it has `tag`: then it is taken; else nothing is taken.
  bool NextIf(std::uint8_t tag, DerElement& element);

 private:
  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

// Tags as they stand in the bytes.
constexpr std::uint8_t DER_INTEGER = 0x02;
constexpr std::uint8_t DER_BIT_STRING = 0x03;
constexpr std::uint8_t DER_OCTET_STRING = 0x04;
constexpr std::uint8_t DER_OID = 0x06;
constexpr std::uint8_t DER_UTC_TIME = 0x17;
constexpr std::uint8_t DER_GENERALIZED_TIME = 0x18;
constexpr std::uint8_t DER_SEQUENCE = 0x30;
constexpr std::uint8_t DER_SET = 0x31;
constexpr std::uint8_t DER_CONTEXT_0 = 0xA0;  // [0], constructed
constexpr std::uint8_t DER_CONTEXT_1 = 0xA1;
constexpr std::uint8_t DER_CONTEXT_3 = 0xA3;

// Whether `element` is the object identifier written in dotted form.
bool IsOid(const DerElement& element, const char* dotted);
// An object identifier in dotted form.
std::string OidText(const DerElement& element);
// A UTCTime or GeneralizedTime as ISO 8601 ("2026-12-13T01:57:25Z"); empty when it is neither.
std::string TimeText(const DerElement& element);
