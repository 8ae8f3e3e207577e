#pragma once

#include <cstddef>
#include <string>

// What an executable's Authenticode signature says, as far as the file itself can tell: whether it
// is there, whether the file is as it was signed and the signature intact, who signed it and when
// a timestamp authority saw it. Whether the signer's certificate is trusted is the system's
// business, not this report's.
struct SignatureReport {
  bool present = false;           // the file carries a signature
  bool valid = false;             // every signature in it matches the file and verifies
  std::string subject;            // the signer's certificate's subject; empty when not found
  bool allowsCodeSigning = false; // that certificate may sign code
  std::string timestamp;          // ISO 8601 time of a timestamp that matches the signature; or empty
  std::size_t nested = 0;         // signatures nested in the first (appended ones)
  std::string fault;              // why it is not valid
  std::string timestampFault;     // why a timestamp that is there does not count
  // What Windows' certificate padding check (EnableCertPaddingCheck, the hardening against
  // CVE-2013-3900) refuses in the certificate table: anything but zero padding to eight bytes after
  // the signature's DER, a second entry, a table that does not end the file. Empty when it passes.
  std::string paddingFault;
};

class RandomAccess;

// Reads the signature of the executable `file`. A file that is no executable, or carries no
// certificate table, gives a report with `present` false.
SignatureReport ExamineSignature(const RandomAccess& file);
// The same for the file `path`; a file that cannot be read counts as carrying none.
SignatureReport ExamineSignature(const std::string& path);

// The report in a line for people: "none", or the signer, validity and timestamp.
std::string SignatureText(const SignatureReport& report);
