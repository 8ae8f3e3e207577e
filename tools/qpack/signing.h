#pragma once

#include <string>

// Why the certificate or the key for signing cannot be used (a file missing or unreadable), or an
// empty string: checked before anything is made, so that a typo costs no packing.
std::string SigningInputFault(const std::string& certificate, const std::string& key);

// Signs the executable `path` in place with Authenticode through osslsigncode (SHA-256), using a
// PEM certificate (chain) and its private key. The signed file replaces `path` only when
// osslsigncode succeeded. Returns an empty string, or what went wrong, with osslsigncode's last
// line of explanation (not its whole output).
std::string SignFile(const std::string& path, const std::string& certificate, const std::string& key,
                     const std::string& description);
