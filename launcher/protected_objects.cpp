#include "protected_objects.h"

#include <cstring>

#include "temp_names.h"

HANDLE RemakeProtectedFile(const SystemCalls& system, const char* tempDirectory, char (&path)[PATH_BUFFER_SIZE],
                           SECURITY_ATTRIBUTES* security, DWORD access, DWORD share) {
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
    if (attempt > 0) {
      std::memset(path, 0, PATH_BUFFER_SIZE);
      if (system.TempFileName(tempDirectory, TEMP_PREFIX, 0, path) == 0) break;
    }
    // A file someone still holds open is not deleted, or stays until they close it: either way the
    // name is not free, and the creation fails.
    DeleteFileA(path);
    const HANDLE file = system.OpenFile(path, access, share & ~FILE_SHARE_DELETE, security, CREATE_NEW, 0);
    if (file != INVALID_HANDLE_VALUE) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool HoldDirectory(const SystemCalls& system, const char* path, HeldHandle& held) {
  const HANDLE directory = system.OpenFile(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (directory == INVALID_HANDLE_VALUE) return false;
  held.Reset(directory);
  return true;
}
