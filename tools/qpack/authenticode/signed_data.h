#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "certificate.h"
#include "crypto.h"
#include "der.h"

// A CMS SignedData (PKCS #7), the form of an Authenticode signature and of an RFC 3161 timestamp
// token: what it signs, the certificates it carries and its first signer. Views into the bytes
// read, which must outlive it.
struct SignerInfo {
  DerElement whole;
  DerElement identifier;         // IssuerAndSerialNumber, or [0] subject key identifier
  DigestKind digest = DigestKind::Sha256;
  DerElement signedAttributes;   // [0], re-tagged as a SET when the signature is checked
  DerElement signature;          // OCTET STRING
  DerElement unsignedAttributes; // [1]; an empty element when there are none
};

struct SignedData {
  DerElement contentType;  // the OID of what is signed
  DerElement content;      // the element inside the encapsulated content's [0]
  std::vector<Certificate> certificates;
  SignerInfo signer;
};

// Reads a ContentInfo holding a SignedData with at least one signer; false when it is none.
bool ReadSignedData(const DerElement& contentInfo, SignedData& data);

// Reads a SignerInfo; false when it is malformed or its digest is unknown.
bool ReadSignerInfo(const DerElement& element, SignerInfo& signer);

// The digest kind an AlgorithmIdentifier names; false when it is none of SHA-1 and SHA-2.
bool DigestKindOf(const DerElement& algorithm, DigestKind& kind);

// The first value of the attribute `oid` among `attributes` (signed or unsigned); an empty element
// when it is absent. `each`, when given, gets every value of every such attribute.
DerElement AttributeValue(const DerElement& attributes, const char* oid, std::vector<DerElement>* each = nullptr);

// Checks that `signer` signs `content` (the bytes its messageDigest attribute is the digest of)
// with the key of one of `certificates`; `certificate` then points at it. Returns an empty
// string, or what does not hold.
std::string CheckSigner(const SignerInfo& signer, const std::uint8_t* content, std::size_t length,
                        const std::vector<Certificate>& certificates, const Certificate*& certificate);
