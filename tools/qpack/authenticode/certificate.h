#pragma once

#include <string>

#include "der.h"

// The parts of an X.509 certificate (DER) that identify it and tell what it may sign. Views into
// the certificate's bytes, which must outlive them.
struct Certificate {
  DerElement whole;
  DerElement toBeSigned;          // what the issuer's signature covers
  DerElement signatureAlgorithm;
  DerElement signatureValue;      // BIT STRING
  DerElement serialNumber;
  DerElement issuer;
  DerElement subject;
  DerElement extensions;  // the SEQUENCE of extensions; empty when it has none
};

// Reads the certificate `element`; false when it is no certificate.
bool ReadCertificate(const DerElement& element, Certificate& certificate);

// A distinguished name as text, its parts in the order stored: "CN=Example Signer, O=Example".
std::string NameText(const DerElement& name);

// The content of the certificate's subject key identifier; an empty element when it has none.
DerElement SubjectKeyIdentifier(const Certificate& certificate);

// Whether the certificate may sign code: it names no extended key usage (any use), or code
// signing or any extended key usage among them.
bool AllowsCodeSigning(const Certificate& certificate);
