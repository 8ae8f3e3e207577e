/*
 * Handles paths held in the ANSI code page: one scan steps over whole characters to find the last
 * backslash, the other converts to UTF-16.
 */
#include "ansi_path.h"

#include <windows.h>

#include <cstring>

#include "system_code_page.h"

const char* LastBackslash(const char* path) {
  const SystemCodePage codePage;
  const char* last = nullptr;
  std::size_t left = std::strlen(path);
  for (const char* at = path; left != 0;) {
    if (*at == '\\') last = at;
    // A byte that opens no character of the code page stands for itself.
    const std::size_t length = codePage.CharacterLength(at, left);
    const std::size_t step = length != 0 ? length : 1;
    at += step;
    left -= step;
  }
  return last;
}

bool WidenPath(const char* path, wchar_t (&wide)[PATH_BUFFER_SIZE]) {
  std::memset(wide, 0, sizeof wide);
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, PATH_BUFFER_SIZE) > 0) return true;
  // The buffer is cleared again so that a failed conversion leaves no partial text behind.
  std::memset(wide, 0, sizeof wide);
  return false;
}
