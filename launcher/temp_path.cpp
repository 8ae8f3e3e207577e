#include "temp_path.h"

#include <cstring>

namespace {

// GetTempPathW gives at most MAX_PATH + 1 characters; a short form is never longer.
constexpr DWORD WIDE_PATH_SIZE = MAX_PATH + 2;

}  // namespace

bool ToExactAnsi(const wchar_t* wide, char (&narrow)[PATH_BUFFER_SIZE]) {
  std::memset(narrow, 0, PATH_BUFFER_SIZE);
  BOOL usedDefault = FALSE;
  int converted = 0;
  if (GetACP() == CP_UTF8) {
    // UTF-8 spells every character; only a broken surrogate pair cannot be converted.
    converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, narrow, PATH_BUFFER_SIZE, nullptr, nullptr);
  } else {
    converted = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, narrow, PATH_BUFFER_SIZE, nullptr,
                                    &usedDefault);
  }
  if (converted > 0 && !usedDefault) return true;
  std::memset(narrow, 0, PATH_BUFFER_SIZE);
  return false;
}

bool GetAnsiTempPath(const SystemCalls& system, char (&directory)[PATH_BUFFER_SIZE]) {
  std::memset(directory, 0, PATH_BUFFER_SIZE);
  wchar_t longForm[WIDE_PATH_SIZE] = {};
  const DWORD length = system.TempPath(WIDE_PATH_SIZE, longForm);
  if (length == 0 || length >= WIDE_PATH_SIZE) return false;
  if (ToExactAnsi(longForm, directory)) return true;

  wchar_t shortForm[WIDE_PATH_SIZE] = {};
  const DWORD shortLength = system.ShortPathName(longForm, shortForm, WIDE_PATH_SIZE);
  if (shortLength == 0 || shortLength >= WIDE_PATH_SIZE) return false;
  return ToExactAnsi(shortForm, directory);
}
