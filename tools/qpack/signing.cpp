#include "signing.h"

#include <cstdio>

#include "file_bytes.h"
#include "run_program.h"

std::string SignFile(const std::string& path, const std::string& certificate, const std::string& key,
                     const std::string& description) {
  const std::string signedPath = path + ".signed";
  std::vector<std::string> command = {"osslsigncode", "sign", "-certs", certificate, "-key", key, "-h", "sha256"};
  if (!description.empty()) command.insert(command.end(), {"-n", description});
  command.insert(command.end(), {"-in", path, "-out", signedPath});
  const int code = RunProgram(command);
  if (code != 0) {
    std::remove(signedPath.c_str());
    return code < 0 ? "cannot run osslsigncode (is it installed?)" : "osslsigncode could not sign " + path;
  }
  if (!MoveOver(signedPath, path)) {
    std::remove(signedPath.c_str());
    return "cannot replace " + path + " by its signed copy";
  }
  return {};
}
