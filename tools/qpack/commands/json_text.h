#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "authenticode.h"

// JSON for qpack's --json output, written in ASCII.

// A JSON string of UTF-8 text: quotes and backslashes escaped, every other character outside
// printable ASCII as \uXXXX (a pair of them beyond U+FFFF).
std::string JsonString(const std::string& text);

// A JSON object built member by member, in the order given.
class JsonObject {
 public:
  JsonObject& Text(const std::string& name, const std::string& value);
  JsonObject& TextOrNull(const std::string& name, const std::string& value);  // null when empty
  JsonObject& Number(const std::string& name, std::uint64_t value);
  JsonObject& Flag(const std::string& name, bool value);
  JsonObject& Raw(const std::string& name, const std::string& json);  // a value written before
  JsonObject& Texts(const std::string& name, const std::vector<std::string>& values);
  std::string Json() const;

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};

// The `signature` object: signed, valid, subject, timestamp (null when there is none), nested, and
// for a signature that is there paddingCheckFault (null when the padding check passes).
std::string SignatureJson(const SignatureReport& report);
