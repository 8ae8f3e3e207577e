/*
 * Finds the directory for the run's temporary objects and spells it in the ANSI code page without
 * loss. SystemTempFolder builds the Windows directory's Temp folder, and SystemTempPath adds the
 * closing backslash for an elevated run. GetAnsiTempPath takes that path or the user's, converts
 * it through ToExactAnsi, and falls back to its short form when the long form does not convert.
 * Each output buffer is zeroed on entry and again on failure.
 */
#include "temp_path.h"

#include <cstring>

namespace {

constexpr wchar_t SYSTEM_TEMP_FOLDER[] = L"\\Temp";

// The system's own temporary directory with its closing backslash; 0 when it does not fit.
DWORD SystemTempPath(const SystemCalls& system, wchar_t (&path)[WIDE_PATH_SIZE]) {
  if (!SystemTempFolder(system, path)) return 0;
  const DWORD length = static_cast<DWORD>(lstrlenW(path));
  // Keeps one place for the terminator after the added backslash.
  if (length + 1 >= WIDE_PATH_SIZE) return 0;
  path[length] = L'\\';
  return length + 1;
}

}  // namespace

bool SystemTempFolder(const SystemCalls& system, wchar_t (&folder)[WIDE_PATH_SIZE]) {
  std::memset(folder, 0, sizeof folder);
  const UINT length = system.WindowsDirectory(folder, WIDE_PATH_SIZE);
  const DWORD folderLength = sizeof SYSTEM_TEMP_FOLDER / sizeof(wchar_t) - 1;
  // The sum keeps the terminator's place. GetSystemWindowsDirectoryW returns the size it needs
  // when the buffer is too small, and that value fails here as well.
  if (length == 0 || length + folderLength >= WIDE_PATH_SIZE) {
    std::memset(folder, 0, sizeof folder);
    return false;
  }
  // The Windows directory never ends in a backslash unless it is a drive's root.
  const DWORD at = folder[length - 1] == L'\\' ? length - 1 : length;
  std::memcpy(folder + at, SYSTEM_TEMP_FOLDER, sizeof SYSTEM_TEMP_FOLDER);
  return true;
}

bool ToExactAnsi(const wchar_t* wide, char (&narrow)[PATH_BUFFER_SIZE]) {
  std::memset(narrow, 0, PATH_BUFFER_SIZE);
  BOOL usedDefault = FALSE;
  int converted = 0;
  if (GetACP() == CP_UTF8) {
    // UTF-8 spells every character; only a broken surrogate pair cannot be converted.
    converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, narrow, PATH_BUFFER_SIZE, nullptr, nullptr);
  } else {
    // With WC_NO_BEST_FIT_CHARS, usedDefault reports any character that would be replaced, so only
    // an exact spelling passes.
    converted = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, narrow, PATH_BUFFER_SIZE, nullptr,
                                    &usedDefault);
  }
  if (converted > 0 && !usedDefault) return true;
  std::memset(narrow, 0, PATH_BUFFER_SIZE);
  return false;
}

bool GetAnsiTempPath(const SystemCalls& system, bool elevated, char (&directory)[PATH_BUFFER_SIZE]) {
  std::memset(directory, 0, PATH_BUFFER_SIZE);
  wchar_t longForm[WIDE_PATH_SIZE] = {};
  const DWORD length = elevated ? SystemTempPath(system, longForm) : system.TempPath(WIDE_PATH_SIZE, longForm);
  // GetTempPathW returns the size it needs, which is at least the buffer's size, when the path
  // does not fit.
  if (length == 0 || length >= WIDE_PATH_SIZE) return false;
  if (ToExactAnsi(longForm, directory)) return true;

  wchar_t shortForm[WIDE_PATH_SIZE] = {};
  const DWORD shortLength = system.ShortPathName(longForm, shortForm, WIDE_PATH_SIZE);
  if (shortLength == 0 || shortLength >= WIDE_PATH_SIZE) return false;
  return ToExactAnsi(shortForm, directory);
}
