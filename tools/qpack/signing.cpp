#include "signing.h"

#include <cstdio>
#include <fstream>

#include "file_bytes.h"
#include "messages.h"
#include "run_program.h"

namespace {

// The last line of a program's output that says something.
std::string LastLine(const std::string& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  }
  if (!last.empty() && last.back() == '\r') last.pop_back();
  return last;
}

}  // namespace

std::string SigningInputFault(const std::string& certificate, const std::string& key) {
  for (const std::string& file : {certificate, key}) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return file + ": cannot be read: " + SystemReason();
    std::fclose(in);
  }
  return {};
}

std::string SignFile(const std::string& path, const std::string& certificate, const std::string& key,
                     const std::string& description) {
  const std::string signedPath = path + ".signed";
  const std::string log = path + ".signing-log";
  std::vector<std::string> command = {"osslsigncode", "sign", "-certs", certificate, "-key", key, "-h", "sha256"};
  if (!description.empty()) command.insert(command.end(), {"-n", description});
  command.insert(command.end(), {"-in", path, "-out", signedPath});
  const int code = RunProgram(command, log);
  const std::string said = LastLine(log);
  std::remove(log.c_str());
  if (code != 0) {
    std::remove(signedPath.c_str());
    if (code < 0) return "cannot run osslsigncode (is it installed?)";
    return "osslsigncode could not sign " + path + (said.empty() ? "" : ": " + said);
  }
  if (!MoveOver(signedPath, path)) {
    std::remove(signedPath.c_str());
    return "cannot replace " + path + " by its signed copy: " + SystemReason();
  }
  return {};
}
