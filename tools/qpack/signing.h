#pragma once

#include <string>

// Signs the executable `path` in place with Authenticode through osslsigncode (SHA-256), using a
// PEM certificate (chain) and its private key. The signed file replaces `path` only when
// osslsigncode succeeded. Returns an empty string, or what went wrong.
std::string SignFile(const std::string& path, const std::string& certificate, const std::string& key,
                     const std::string& description);
