#include "signer_output.h"

#include <sstream>

namespace {

constexpr std::size_t MAX_REASONS = 6;

std::string Trimmed(std::string line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// OpenSSL's error queue prints "<thread>:error:<code>:<library>:<function>:<reason>:<file>:<line>:<detail>".
// Its reason and detail, or an empty string for any other line.
std::string OpensslReason(const std::string& line) {
  const std::size_t error = line.find(":error:");
  if (error == std::string::npos || line.find_first_not_of("0123456789ABCDEFabcdef") != error) return {};
  std::vector<std::string> fields;
  std::istringstream in(line.substr(error + 7));
  for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
  // code, library, function, reason, file, line, detail (the detail may hold colons itself)
  if (fields.size() < 4) return {};
  std::string reason = fields[3];
  if (fields.size() > 6) {
    std::string detail = fields[6];
    for (std::size_t i = 7; i < fields.size(); ++i) detail += ":" + fields[i];
    if (!detail.empty()) reason += ": " + detail;
  }
  return reason;
}

bool SaysNothing(const std::string& line) {
  return line == "Failed" || line == "Succeeded" || StartsWith(line, "Connecting to ") ||
         StartsWith(line, "Enter PEM pass phrase") || StartsWith(line, "Enter Password") ||
         StartsWith(line, "Engine \"") || StartsWith(line, "Use the \"-t\" option");
}

void Keep(std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& kept : lines)
    if (kept == line) return;
  lines.push_back(line);
}

std::vector<std::string> Last(std::vector<std::string> lines, std::size_t count) {
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

}  // namespace

std::vector<std::string> OsslsigncodeReasons(const std::string& output) {
  std::vector<std::string> own, queue;
  for (const std::string& line : Lines(output)) {
    const std::string reason = OpensslReason(line);
    if (!reason.empty()) Keep(queue, reason);
    else if (line.find(":error:") == std::string::npos && !SaysNothing(line)) Keep(own, line);
  }
  return Last(own.empty() ? queue : own, MAX_REASONS);
}

std::vector<std::string> LastLines(const std::string& output, std::size_t count) { return Last(Lines(output), count); }
