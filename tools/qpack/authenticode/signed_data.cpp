/*
 * Reads a CMS SignedData out of its ContentInfo and checks its first signer against the bytes it
 * signs. ReadSignedData keeps views of the content type and content, every certificate
 * ReadCertificate accepts, and the first SignerInfo. CheckSigner then finds the signer's
 * certificate and checks its issuer's signature when the issuer is carried. It compares the
 * messageDigest attribute with a digest of the given bytes, then verifies the signature over the
 * signed attributes.
 */
#include "signed_data.h"

#include <cstring>

namespace {

constexpr const char* OID_SIGNED_DATA = "1.2.840.113549.1.7.2";
constexpr const char* OID_MESSAGE_DIGEST = "1.2.840.113549.1.9.4";

// SameBytes compares whole encodings, tag and length included; SameContent below compares only the
// content, so a [0] key identifier can match one stored under another tag.
bool SameBytes(const DerElement& a, const DerElement& b) {
  return a.whole != nullptr && b.whole != nullptr && a.wholeLength == b.wholeLength &&
         std::memcmp(a.whole, b.whole, a.wholeLength) == 0;
}

bool SameContent(const DerElement& a, const DerElement& b) {
  return a.whole != nullptr && b.whole != nullptr && a.length == b.length && std::memcmp(a.content, b.content, a.length) == 0;
}

// The certificate that `identifier` names: by issuer and serial number, or by subject key identifier.
const Certificate* SignerCertificate(const DerElement& identifier, const std::vector<Certificate>& certificates) {
  for (const Certificate& certificate : certificates) {
    // An IssuerAndSerialNumber SEQUENCE: its first two elements must equal the certificate's
    // issuer and serial byte for byte. The first certificate that matches, in the order given, is
    // taken.
    if (identifier.Is(DER_SEQUENCE)) {
      DerReader parts(identifier);
      DerElement issuer, serial;
      if (parts.Next(issuer) && parts.Next(serial) && SameBytes(issuer, certificate.issuer) &&
          SameBytes(serial, certificate.serialNumber))
        return &certificate;
    } else if (identifier.Is(0x80) && SameContent(identifier, SubjectKeyIdentifier(certificate))) {
      return &certificate;
    }
  }
  return nullptr;
}

struct OidDigest {
  const char* oid;
  DigestKind kind;
};

// The digest `algorithm` (an AlgorithmIdentifier) names among `known`; false for any other.
template <std::size_t N>
bool DigestKindAmong(const DerElement& algorithm, const OidDigest (&known)[N], DigestKind& kind) {
  DerReader parts(algorithm);
  DerElement oid;
  // Only the OID, the first element of the AlgorithmIdentifier, is looked at; any parameters after
  // it are ignored.
  if (!algorithm.Is(DER_SEQUENCE) || !parts.Next(oid)) return false;
  for (const OidDigest& entry : known) {
    if (IsOid(oid, entry.oid)) {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

// The digest of a signature algorithm (RSA PKCS #1 v1.5 or ECDSA); false for any other.
bool SignatureDigestKind(const DerElement& algorithm, DigestKind& kind) {
  static const OidDigest SIGNATURE_ALGORITHMS[] = {
      {"1.2.840.113549.1.1.5", DigestKind::Sha1},   {"1.2.840.113549.1.1.11", DigestKind::Sha256},
      {"1.2.840.113549.1.1.12", DigestKind::Sha384}, {"1.2.840.113549.1.1.13", DigestKind::Sha512},
      {"1.2.840.10045.4.1", DigestKind::Sha1},       {"1.2.840.10045.4.3.2", DigestKind::Sha256},
      {"1.2.840.10045.4.3.3", DigestKind::Sha384},   {"1.2.840.10045.4.3.4", DigestKind::Sha512}};
  return DigestKindAmong(algorithm, SIGNATURE_ALGORITHMS, kind);
}

// Whether `certificate` carries a valid signature of `issuer`'s key.
bool SignedBy(const Certificate& certificate, const Certificate& issuer) {
  DigestKind kind;
  if (!SignatureDigestKind(certificate.signatureAlgorithm, kind)) return false;
  const std::vector<std::uint8_t> digest =
      DigestOf(kind, certificate.toBeSigned.whole, certificate.toBeSigned.wholeLength);
  // A BIT STRING's first byte counts the unused bits of its last: none in a signature.
  return VerifyDigestSignature(issuer.whole.whole, issuer.whole.wholeLength, kind, digest,
                               certificate.signatureValue.content + 1, certificate.signatureValue.length - 1);
}

// The signer's certificate must carry its issuer's signature when the issuer's certificate is
// among those given (a chain, or the certificate itself when it issued itself): a certificate
// changed after its issuer signed it shows a subject nobody vouched for. Without the issuer's
// certificate, or with an algorithm other than RSA or ECDSA, there is nothing to check it by.
std::string CheckIssuer(const Certificate& certificate, const std::vector<Certificate>& certificates) {
  DigestKind kind;
  if (!SignatureDigestKind(certificate.signatureAlgorithm, kind)) return {};
  bool named = false;
  // Several certificates may carry the issuer's subject, and one whose signature verifies is
  // enough. A fault comes only when at least one was named and none verified; when none is named
  // the check passes.
  for (const Certificate& issuer : certificates) {
    if (!SameBytes(issuer.subject, certificate.issuer)) continue;
    if (SignedBy(certificate, issuer)) return {};
    named = true;
  }
  return named ? "the signer's certificate does not carry its issuer's valid signature" : std::string();
}

}  // namespace

bool DigestKindOf(const DerElement& algorithm, DigestKind& kind) {
  static const OidDigest DIGEST_ALGORITHMS[] = {{"1.3.14.3.2.26", DigestKind::Sha1},
                                                {"2.16.840.1.101.3.4.2.1", DigestKind::Sha256},
                                                {"2.16.840.1.101.3.4.2.2", DigestKind::Sha384},
                                                {"2.16.840.1.101.3.4.2.3", DigestKind::Sha512}};
  return DigestKindAmong(algorithm, DIGEST_ALGORITHMS, kind);
}

bool ReadSignerInfo(const DerElement& element, SignerInfo& signer) {
  if (!element.Is(DER_SEQUENCE)) return false;
  DerReader fields(element);
  DerElement version, digestAlgorithm, signatureAlgorithm;
  // The version must be an INTEGER, but its value is not read; the identifier is kept whatever its
  // tag, for SignerCertificate to sort out.
  if (!fields.Next(version) || !version.Is(DER_INTEGER) || !fields.Next(signer.identifier)) return false;
  if (!fields.Next(digestAlgorithm) || !DigestKindOf(digestAlgorithm, signer.digest)) return false;
  // Cleared first because NextIf leaves the element as it was when the optional [0] is absent, so
  // a reused SignerInfo could keep old attributes.
  signer.signedAttributes = {};
  fields.NextIf(DER_CONTEXT_0, signer.signedAttributes);
  if (!fields.Next(signatureAlgorithm) || !fields.Next(signer.signature) || !signer.signature.Is(DER_OCTET_STRING))
    return false;
  signer.unsignedAttributes = {};
  fields.NextIf(DER_CONTEXT_1, signer.unsignedAttributes);
  signer.whole = element;
  return true;
}

bool ReadSignedData(const DerElement& contentInfo, SignedData& data) {
  DerReader info(contentInfo);
  DerElement type, explicitContent, signedData;
  // ContentInfo is a SEQUENCE of the type OID and an explicit [0] around the SignedData SEQUENCE.
  if (!contentInfo.Is(DER_SEQUENCE) || !info.Next(type) || !IsOid(type, OID_SIGNED_DATA)) return false;
  if (!info.Next(explicitContent) || !explicitContent.Is(DER_CONTEXT_0)) return false;
  DerReader wrapped(explicitContent);
  if (!wrapped.Next(signedData) || !signedData.Is(DER_SEQUENCE)) return false;

  DerReader fields(signedData);
  DerElement version, digestAlgorithms, encapsulated, certificates, revocations, signerInfos;
  if (!fields.Next(version) || !fields.Next(digestAlgorithms) || !fields.Next(encapsulated) ||
      !encapsulated.Is(DER_SEQUENCE))
    return false;
  DerReader content(encapsulated);
  DerElement explicitInner;
  if (!content.Next(data.contentType) || !data.contentType.Is(DER_OID)) return false;
  // Left empty when the encapsulated content carries no [0], so a signature over detached content
  // reads with no content.
  data.content = {};
  if (content.Next(explicitInner) && explicitInner.Is(DER_CONTEXT_0)) {
    DerReader inner(explicitInner);
    inner.Next(data.content);
  }
  data.certificates.clear();
  // Certificates that ReadCertificate rejects are dropped without a fault; the rest keep their
  // order, which is the order SignerCertificate searches.
  if (fields.NextIf(DER_CONTEXT_0, certificates)) {
    DerReader each(certificates);
    DerElement element;
    while (each.Next(element)) {
      Certificate certificate;
      if (ReadCertificate(element, certificate)) data.certificates.push_back(certificate);
    }
  }
  fields.NextIf(DER_CONTEXT_1, revocations);
  if (!fields.Next(signerInfos) || !signerInfos.Is(DER_SET)) return false;
  DerReader signers(signerInfos);
  DerElement first;
  // Only the first SignerInfo is read; an empty SET of signers makes the whole read fail.
  return signers.Next(first) && ReadSignerInfo(first, data.signer);
}

// Each attribute is read as a type OID followed by a SET of values; malformed or other attributes
// are skipped. Without `each` the first value found returns at once; with it every value is
// gathered and the first is still returned.
DerElement AttributeValue(const DerElement& attributes, const char* oid, std::vector<DerElement>* each) {
  DerElement first;
  DerReader list(attributes);
  DerElement attribute;
  while (list.Next(attribute)) {
    DerReader parts(attribute);
    DerElement type, values, value;
    if (!parts.Next(type) || !IsOid(type, oid) || !parts.Next(values) || !values.Is(DER_SET)) continue;
    DerReader valueList(values);
    while (valueList.Next(value)) {
      if (first.whole == nullptr) first = value;
      if (each == nullptr) return first;
      each->push_back(value);
    }
  }
  return first;
}

std::string CheckSigner(const SignerInfo& signer, const std::uint8_t* content, std::size_t length,
                        const std::vector<Certificate>& certificates, const Certificate*& certificate) {
  // `certificate` is set before any other check, so the caller sees it even when a later step
  // fails.
  certificate = SignerCertificate(signer.identifier, certificates);
  if (certificate == nullptr) return "the signer's certificate is not in the signature";
  if (std::string fault = CheckIssuer(*certificate, certificates); !fault.empty()) return fault;
  if (signer.signedAttributes.whole == nullptr) return "the signature has no signed attributes";
  // The first messageDigest value must be an OCTET STRING of exactly the computed digest's length
  // and bytes; the length test keeps memcmp within both buffers.
  const DerElement digest = AttributeValue(signer.signedAttributes, OID_MESSAGE_DIGEST);
  const std::vector<std::uint8_t> computed = DigestOf(signer.digest, content, length);
  if (!digest.Is(DER_OCTET_STRING) || computed.size() != digest.length ||
      std::memcmp(computed.data(), digest.content, digest.length) != 0)
    return "the signed content does not match its digest";
  // The signature covers the signed attributes encoded as a SET, not with their [0] tag.
  std::vector<std::uint8_t> attributes(signer.signedAttributes.whole,
                                       signer.signedAttributes.whole + signer.signedAttributes.wholeLength);
  // The [0] tag byte is swapped for SET; the length bytes after it stay valid because only the tag
  // changes.
  attributes[0] = DER_SET;
  const std::vector<std::uint8_t> attributesDigest = DigestOf(signer.digest, attributes.data(), attributes.size());
  // The OCTET STRING's content is the raw signature, so nothing is stripped from it as from the
  // BIT STRING in SignedBy.
  if (!VerifyDigestSignature(certificate->whole.whole, certificate->whole.wholeLength, signer.digest, attributesDigest,
                             signer.signature.content, signer.signature.length))
    return "the signature does not verify with the signer's certificate";
  return {};
}
