#include "remove_tree.h"

#include "handle_files.h"

namespace {

// The deepest level walked: each holds a listing buffer and a handle while the levels below it go.
constexpr int DEEPEST_LEVEL = 100;
// Room for at least one entry of the longest name (255 characters).
constexpr DWORD LISTING_SIZE = 2048;

constexpr DWORD KIND_ATTRIBUTES = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

bool IsDots(const FILE_ID_BOTH_DIR_INFO& entry) {
  const DWORD length = entry.FileNameLength / sizeof(wchar_t);
  return entry.FileName[0] == L'.' && (length == 1 || (length == 2 && entry.FileName[1] == L'.'));
}

void EmptyDirectory(HANDLE directory, int level);

// Removes one listed entry, when what opens under its name is what was listed.
void RemoveEntry(HANDLE directory, const FILE_ID_BOTH_DIR_INFO& entry, int level) {
  const HANDLE item = OpenInside(directory, entry.FileName, entry.FileNameLength / sizeof(wchar_t),
                                 DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0, nullptr);
  if (item == INVALID_HANDLE_VALUE) return;
  FileIdentity opened;
  const DWORD listedKind = entry.FileAttributes & KIND_ATTRIBUTES;
  const auto listedIndex = static_cast<ULONGLONG>(entry.FileId.QuadPart);
  const bool same = IdentityOf(item, opened) && opened.kind == listedKind && (listedIndex == 0 || opened.index == listedIndex);
  if (same) {
    if (listedKind == FILE_ATTRIBUTE_DIRECTORY && level < DEEPEST_LEVEL) EmptyDirectory(item, level + 1);
    if (listedKind != FILE_ATTRIBUTE_DIRECTORY || level < DEEPEST_LEVEL) MarkForDeletion(item);
  }
  CloseHandle(item);
}

// Removes everything the directory lists.
void EmptyDirectory(HANDLE directory, int level) {
  alignas(LONGLONG) BYTE listing[LISTING_SIZE];
  for (FILE_INFO_BY_HANDLE_CLASS next = FileIdBothDirectoryRestartInfo;
       GetFileInformationByHandleEx(directory, next, listing, sizeof listing); next = FileIdBothDirectoryInfo) {
    for (DWORD at = 0;;) {
      const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing + at);
      if (!IsDots(entry)) RemoveEntry(directory, entry, level);
      if (entry.NextEntryOffset == 0) break;
      at += entry.NextEntryOffset;
    }
  }
}

}  // namespace

int RemoveTree(HANDLE directory) {
  EmptyDirectory(directory, 0);
  return MarkForDeletion(directory) ? 1 : 0;
}
