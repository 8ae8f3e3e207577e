/*
 * Reads the parts of an X.509 certificate that CMS signer checks use, and turns names into text.
 * ReadCertificate fills Certificate with views into the DER, including the extensions SEQUENCE.
 * ExtensionValue searches that SEQUENCE for the subject key identifier and the extended key usage.
 * NameText and DirectoryText turn issuer and subject names into "CN=..., O=..." text.
 */
#include "certificate.h"

#include <cstdint>

#include "utf.h"

namespace {

constexpr const char* OID_SUBJECT_KEY_IDENTIFIER = "2.5.29.14";
constexpr const char* OID_EXTENDED_KEY_USAGE = "2.5.29.37";
constexpr const char* OID_ANY_EXTENDED_KEY_USAGE = "2.5.29.37.0";
constexpr const char* OID_CODE_SIGNING = "1.3.6.1.5.5.7.3.3";

// The value of the extension `oid`: the content of its OCTET STRING; an empty element when absent.
DerElement ExtensionValue(const Certificate& certificate, const char* oid) {
  // Each extension is SEQUENCE { OID, BOOLEAN critical optional, OCTET STRING }; malformed ones
  // are skipped and the first match is returned.
  DerReader extensions(certificate.extensions);
  DerElement extension;
  while (extensions.Next(extension)) {
    DerReader parts(extension);
    DerElement id, value;
    if (!parts.Next(id) || !IsOid(id, oid)) continue;
    DerElement critical;
    parts.NextIf(0x01, critical);  // BOOLEAN critical, when given
    if (parts.Next(value) && value.Is(DER_OCTET_STRING)) return value;
  }
  return {};
}

// A directory string as UTF-8: UTF8String, PrintableString and IA5String as they stand, a
// BMPString from UTF-16 (big-endian), a UniversalString from UTF-32, a TeletexString as Latin-1.
std::string DirectoryText(const DerElement& value) {
  const std::uint8_t* at = value.content;
  std::string out;
  switch (value.tag) {
    // ASN.1 tags: 0x0C UTF8String, 0x13 PrintableString and 0x16 IA5String are copied as bytes.
    case 0x0C: case 0x13: case 0x16:
      return std::string(reinterpret_cast<const char*>(at), value.length);
    case 0x1E: {
      std::u16string units;
      // Two bytes, high first, make a UTF-16 unit: 00 41 gives 'A'; a trailing odd byte is
      // dropped.
      for (std::size_t i = 0; i + 1 < value.length; i += 2) units += static_cast<char16_t>(at[i] << 8 | at[i + 1]);
      return Utf8(units);
    }
    case 0x1C:
      // Four bytes, high first, make one code point; up to three trailing bytes are dropped.
      for (std::size_t i = 0; i + 3 < value.length; i += 4)
        AppendUtf8(out, static_cast<std::uint32_t>(at[i]) << 24 | at[i + 1] << 16 | at[i + 2] << 8 | at[i + 3]);
      return out;
    case 0x14:
      // Each byte is taken as a code point, so 0xE9 becomes é.
      for (std::size_t i = 0; i < value.length; ++i) AppendUtf8(out, at[i]);
      return out;
    default:
      return "#";  // a value of another type is marked, not shown
  }
}

const char* AttributeName(const DerElement& type) {
  static const struct {
    const char* oid;
    const char* name;
  } NAMES[] = {{"2.5.4.3", "CN"},  {"2.5.4.6", "C"},   {"2.5.4.7", "L"},
               {"2.5.4.8", "ST"},  {"2.5.4.10", "O"},  {"2.5.4.11", "OU"},
               {"2.5.4.9", "STREET"}, {"2.5.4.5", "serialNumber"}, {"1.2.840.113549.1.9.1", "emailAddress"},
               {"0.9.2342.19200300.100.1.25", "DC"}};
  // A linear search of the table; types not in it are shown by NameText in dotted form.
  for (const auto& known : NAMES)
    if (IsOid(type, known.oid)) return known.name;
  return nullptr;
}

}  // namespace

bool ReadCertificate(const DerElement& element, Certificate& certificate) {
  if (!element.Is(DER_SEQUENCE)) return false;
  DerReader outer(element);
  DerElement tbs;
  if (!outer.Next(tbs) || !tbs.Is(DER_SEQUENCE)) return false;
  // The BIT STRING must hold at least its unused-bits byte.
  if (!outer.Next(certificate.signatureAlgorithm) || !outer.Next(certificate.signatureValue) ||
      !certificate.signatureValue.Is(DER_BIT_STRING) || certificate.signatureValue.length < 1)
    return false;
  certificate.toBeSigned = tbs;
  DerReader fields(tbs);
  DerElement version, algorithm, validity, publicKey, field;
  // The [0] version is optional.
  fields.NextIf(DER_CONTEXT_0, version);
  if (!fields.Next(certificate.serialNumber) || !certificate.serialNumber.Is(DER_INTEGER)) return false;
  if (!fields.Next(algorithm) || !fields.Next(certificate.issuer) || !certificate.issuer.Is(DER_SEQUENCE)) return false;
  if (!fields.Next(validity) || !fields.Next(certificate.subject) || !certificate.subject.Is(DER_SEQUENCE)) return false;
  if (!fields.Next(publicKey)) return false;
  // Cleared so that a reused Certificate does not keep the extensions of an earlier one.
  certificate.extensions = {};
  // Fields after the public key are scanned for the [3] wrapper; any others are passed over.
  while (fields.Next(field)) {
    if (field.Is(DER_CONTEXT_3)) {
      DerReader wrapped(field);
      wrapped.Next(certificate.extensions);
    }
  }
  // Set only on success; on failure the fields already read may be partly filled.
  certificate.whole = element;
  return true;
}

std::string NameText(const DerElement& name) {
  std::string text;
  DerReader relative(name);
  DerElement set;
  // A Name is a SEQUENCE of SETs of SEQUENCE { type, value }; every attribute of a multi-valued
  // SET is joined with ", " like the rest.
  while (relative.Next(set)) {
    DerReader attributes(set);
    DerElement attribute;
    while (attributes.Next(attribute)) {
      DerReader parts(attribute);
      DerElement type, value;
      if (!parts.Next(type) || !parts.Next(value)) continue;
      const char* known = AttributeName(type);
      if (!text.empty()) text += ", ";
      text += (known ? known : OidText(type)) + "=" + DirectoryText(value);
    }
  }
  return text;
}

DerElement SubjectKeyIdentifier(const Certificate& certificate) {
  const DerElement value = ExtensionValue(certificate, OID_SUBJECT_KEY_IDENTIFIER);
  DerReader inner(value.content, value.length);
  DerElement identifier;
  // The extension's OCTET STRING wraps a second DER OCTET STRING, and that inner one is returned.
  return inner.Next(identifier) && identifier.Is(DER_OCTET_STRING) ? identifier : DerElement{};
}

bool AllowsCodeSigning(const Certificate& certificate) {
  const DerElement value = ExtensionValue(certificate, OID_EXTENDED_KEY_USAGE);
  // No extended key usage extension means any use is allowed.
  if (value.whole == nullptr) return true;
  DerReader inner(value.content, value.length);
  DerElement usages, usage;
  // An extension that is present but cannot be read allows nothing.
  if (!inner.Next(usages)) return false;
  DerReader each(usages);
  while (each.Next(usage))
    if (IsOid(usage, OID_CODE_SIGNING) || IsOid(usage, OID_ANY_EXTENDED_KEY_USAGE)) return true;
  return false;
}
