/*
 * Prints a prefixed message on standard error and returns the exit code.
 */
#include "exit_status.h"

#include <cstdio>

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "qpack: %s\n", message.c_str());
  return code;
}
