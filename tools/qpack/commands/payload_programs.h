#pragma once

#include <string>
#include <vector>

#include "authenticode.h"
#include "bundle_listing.h"
#include "code_page.h"
#include "random_access.h"

// The programs a payload carries, and their signatures: what Smart App Control and WDAC policies
// judge when the setup program starts or loads them (they block unsigned programs and DLLs), read as
// qpack reads a launcher's own.
struct PayloadProgram {
  std::string name;               // as the entry's name is shown
  bool installerPackage = false;  // a Windows Installer package (.msi), judged by its signature stream
  SignatureReport signature;      // a program's Authenticode signature
  bool signatureStream = false;   // a package's: it carries a "\x05DigitalSignature" stream
};

// `file`, named `name`, as a payload program: a Windows program (a PE image, by its contents,
// whatever its extension: .exe, .dll, .sys, .ocx, .cpl...) or a Windows Installer package (an .msi
// that is a compound file). False for anything else.
bool ExaminePayloadFile(const std::string& name, const RandomAccess& file, PayloadProgram& program);

// Every program of the bundle archive in `bundle` that `listing` lists, in the bundle's order.
std::vector<PayloadProgram> PayloadProgramsOf(const RandomAccess& bundle, const BundleListing& listing,
                                              const CodePage& codePage);

// Whether Windows' policies would take the program for unsigned: a program without a signature or
// with one that does not hold; a package without its signature stream (a stream that is there is
// not checked further: its validity is left to Windows).
bool TakenForUnsigned(const PayloadProgram& program);

// The program in a line for people: its name and its signature, as SignatureText tells a
// launcher's, or a package's signature stream.
std::string PayloadProgramText(const PayloadProgram& program);

// The programs as a JSON array of objects: name, kind ("program" or "installer package"), unsigned,
// and the signature object (a program's) or signatureStream (a package's).
std::string PayloadProgramsJson(const std::vector<PayloadProgram>& programs);

// Whether a compound file (an .msi) carries a stream named "\x05DigitalSignature" in its directory;
// false for anything that is not a readable compound file.
bool CarriesSignatureStream(const RandomAccess& file);
