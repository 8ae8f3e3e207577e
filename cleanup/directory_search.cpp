/*
 * Walks a directory's matches one record ahead. FindFile fills the look-ahead, each FindNextFile
 * moves it to current and fetches another, and Close clears both flags so the accessors report no
 * entry.
 */
#include "directory_search.h"

#include <cstring>

bool DirectorySearch::FindFile(const char* pattern) {
  Close();
  handle_ = FindFirstFileA(pattern, &lookAhead_);
  if (handle_ == INVALID_HANDLE_VALUE) {
    // The error is saved before Close and restored after it, so the caller still reads
    // FindFirstFileA's reason.
    const DWORD error = GetLastError();
    Close();
    SetLastError(error);
    return false;
  }
  hasLookAhead_ = true;
  return true;
}

bool DirectorySearch::FindNextFile() {
  if (handle_ == INVALID_HANDLE_VALUE || !hasLookAhead_) return false;
  current_ = lookAhead_;
  hasCurrent_ = true;
  hasLookAhead_ = ::FindNextFileA(handle_, &lookAhead_) != FALSE;
  return hasLookAhead_;
}

bool DirectorySearch::IsDots() const {
  return IsDirectory() && (std::strcmp(current_.cFileName, ".") == 0 || std::strcmp(current_.cFileName, "..") == 0);
}

void DirectorySearch::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  hasCurrent_ = false;
  hasLookAhead_ = false;
}
