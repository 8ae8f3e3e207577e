/*
 * Builds qpack's JSON text by hand, in ASCII alone. JsonString escapes UTF-8 text by walking its
 * UTF-16 units. JsonObject keeps name and already-written value pairs in the order they are added:
 * each typed setter turns its value into JSON text and hands it to Raw, and Json joins the pairs
 * into an object. SignatureJson builds a SignatureReport's object through that chain.
 */
#include "json_text.h"

#include <cstdio>

#include "utf.h"

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char16_t unit : Utf16(text)) {
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out + "\"";
}

JsonObject& JsonObject::Text(const std::string& name, const std::string& value) { return Raw(name, JsonString(value)); }

JsonObject& JsonObject::TextOrNull(const std::string& name, const std::string& value) {
  return Raw(name, value.empty() ? "null" : JsonString(value));
}

JsonObject& JsonObject::Number(const std::string& name, std::uint64_t value) { return Raw(name, std::to_string(value)); }

JsonObject& JsonObject::Flag(const std::string& name, bool value) { return Raw(name, value ? "true" : "false"); }

JsonObject& JsonObject::Raw(const std::string& name, const std::string& json) {
  members_.emplace_back(name, json);
  return *this;
}

JsonObject& JsonObject::Texts(const std::string& name, const std::vector<std::string>& values) {
  std::string list = "[";
  // A size above 1 means an element already follows the opening bracket, so the separator falls
  // only between elements.
  for (const std::string& value : values) list += (list.size() > 1 ? ", " : "") + JsonString(value);
  return Raw(name, list + "]");
}

std::string JsonObject::Json() const {
  std::string out = "{";
  // Names are escaped like values, while each value is pasted as the JSON text its setter made.
  for (const auto& [name, value] : members_) out += (out.size() > 1 ? ", " : "") + JsonString(name) + ": " + value;
  return out + "}";
}

std::string SignatureJson(const SignatureReport& report) {
  JsonObject signature;
  signature.Flag("signed", report.present)
      .Flag("valid", report.valid)
      .TextOrNull("subject", report.subject)
      .TextOrNull("timestamp", report.timestamp)
      .Number("nested", report.nested);
  // A fault member appears only when there is one, and paddingCheckFault only for a signature that
  // is present, null when its text is empty.
  if (!report.fault.empty()) signature.Text("fault", report.fault);
  if (report.present) signature.TextOrNull("paddingCheckFault", report.paddingFault);
  return signature.Json();
}
