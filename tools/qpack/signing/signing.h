#pragma once

#include <string>
#include <vector>

#include "arguments.h"
#include "scratch_directory.h"

// How a launcher is to be signed with Authenticode: through osslsigncode with a PEM certificate
// and key, a PKCS #12 file, or a key on a PKCS #11 token; or by the release's own signing command.
struct SigningRequest {
  std::string certificate;       // PEM certificate (chain)
  std::string key;               // PEM key, or a pkcs11: URI with pkcs11Module
  std::string pkcs12;            // .pfx / .p12 holding both
  std::string pkcs11Module;      // the token's PKCS #11 library
  std::string passwordVariable;  // the environment variable holding the key's password or PIN
  std::vector<std::string> timestamps;  // RFC 3161 servers, tried in turn
  std::string signCommand;       // a command template with {file}
  std::string description;
  bool replace = false;          // sign a signed launcher anew
  bool append = false;           // add a nested signature to a signed launcher

  bool Requested() const { return !certificate.empty() || !key.empty() || !pkcs12.empty() || !signCommand.empty(); }
};

// The signing options of create, brand and sign (with a value; sign takes SIGNING_FLAGS too).
extern const std::vector<std::string> SIGNING_OPTIONS;
extern const std::vector<std::string> SIGNING_FLAGS;

// Reads the signing options of a command line. Returns an empty string, or the usage fault.
std::string ParseSigning(const Arguments& arguments, SigningRequest& request);

// Why the request's inputs cannot be used, found before anything is made: a file missing or
// unreadable, certificate and key swapped, an encrypted key without a password, a password
// variable that is not set. An empty string when none is found.
std::string SigningInputFault(const SigningRequest& request);

// Signs the executable `source` (which stays as it is) into a new file in `work`, `signedPath`:
// osslsigncode writes it, or the signing command signs a copy. The result must carry a valid
// signature by a certificate that allows code signing. `shown` names the launcher in messages.
// Returns QPACK_OK, or the exit code after a message with the signer's own reasons.
int SignInto(const std::string& source, const SigningRequest& request, const ScratchDirectory& work,
             const std::string& shown, std::string& signedPath);
