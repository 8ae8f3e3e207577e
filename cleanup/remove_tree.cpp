#include "remove_tree.h"

#include <windows.h>

#include <cstring>

#include "directory_search.h"

namespace {

constexpr std::size_t REMOVE_BUFFER_SIZE = 200;

// Writes `path`, a backslash and `name` into the zero-filled 200-byte buffer; false, leaving it
// empty, when the result would not fit.
bool Compose(char (&buffer)[REMOVE_BUFFER_SIZE], const char* path, const char* name) {
  std::memset(buffer, 0, sizeof buffer);
  const std::size_t pathLength = std::strlen(path);
  const std::size_t nameLength = std::strlen(name);
  if (pathLength + 1 + nameLength >= sizeof buffer) return false;
  std::memcpy(buffer, path, pathLength);
  buffer[pathLength] = '\\';
  std::memcpy(buffer + pathLength + 1, name, nameLength);
  return true;
}

// Wine's file deletion follows a symbolic link and deletes what it points at; Windows deletes
// the link itself.
bool DeletionFollowsLinks() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Removes a link found in the tree as the link itself, never what it points at. Where deleting
// would reach the target instead, the link stays (and so does its directory).
void RemoveLink(const char* linkPath, bool isDirectoryLink) {
  if (DeletionFollowsLinks()) return;
  if (isDirectoryLink) {
    RemoveDirectoryA(linkPath);
  } else {
    DeleteFileA(linkPath);
  }
}

}  // namespace

int RemoveTree(const char* path) {
  DirectorySearch search;
  char pattern[REMOVE_BUFFER_SIZE];
  if (Compose(pattern, path, "*.*") && search.FindFile(pattern)) {
    bool more = true;
    while (more) {
      more = search.FindNextFile();
      if (search.IsDots()) continue;

      const char* fileName = search.FileName();
      char name[REMOVE_BUFFER_SIZE] = {};
      const std::size_t nameLength = std::strlen(fileName);
      if (nameLength >= sizeof name) continue;  // too long for the buffers: it stays
      std::memcpy(name, fileName, nameLength + 1);

      char entryPath[REMOVE_BUFFER_SIZE];
      if (!Compose(entryPath, path, name)) continue;
      if (search.IsReparsePoint()) {
        RemoveLink(entryPath, search.IsDirectory());
      } else if (search.IsDirectory()) {
        RemoveTree(entryPath);
      } else {
        DeleteFileA(entryPath);
      }
    }
  }
  search.Close();
  return RemoveDirectoryA(path) ? 1 : 0;
}
