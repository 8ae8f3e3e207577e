/*
 * Finds where the launcher's own arguments begin by skipping the program name, quoted or bare, and
 * the blanks after it.
 */
#include "command_line.h"

namespace {

bool IsBlank(wchar_t c) { return c >= 1 && c <= 32; }

}  // namespace

const wchar_t* CommandLineTail(const wchar_t* processCommandLine) {
  const wchar_t* at = processCommandLine;
  if (*at == L'"') {
    ++at;
    while (*at != L'\0' && *at != L'"') ++at;
    if (*at == L'"') ++at;
  } else {
    while (*at > 32) ++at;
  }
  while (IsBlank(*at)) ++at;
  return at;
}
