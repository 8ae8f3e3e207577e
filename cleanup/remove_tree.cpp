#include "remove_tree.h"

#include "handle_files.h"

namespace {

// The deepest level walked: each holds a listing buffer and a handle while the levels below it go.
constexpr int DEEPEST_LEVEL = 100;
// Room for at least one entry of the longest name (255 characters).
constexpr DWORD LISTING_SIZE = 2048;

constexpr DWORD KIND_ATTRIBUTES = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// What stayed of an entry and everything below it.
struct Left {
  int held = 0;  // another program holds it: it may go on another pass
  int kept = 0;  // it stays for good (read-only, swapped, too deep)

  Left& operator+=(const Left& other) {
    held += other.held;
    kept += other.kept;
    return *this;
  }
};

bool IsDots(const FILE_ID_BOTH_DIR_INFO& entry) {
  const DWORD length = entry.FileNameLength / sizeof(wchar_t);
  return entry.FileName[0] == L'.' && (length == 1 || (length == 2 && entry.FileName[1] == L'.'));
}

Left EmptyDirectory(HANDLE directory, int level);

// An entry that could not be deleted: it stays for good when it is read-only, or when it is a
// directory holding what stays for good; it is held when what it holds is, or when nothing below it
// stayed (so something of its own keeps it: an open handle, a running program).
Left Undeleted(const FILE_ID_BOTH_DIR_INFO& entry, const Left& below) {
  if (below.held > 0 || below.kept > 0) return below;
  if (entry.FileAttributes & FILE_ATTRIBUTE_READONLY) return Left{0, 1};
  return Left{1, 0};
}

// Opens a listed entry inside `directory` as itself; with `forDeletion`, with the right to delete it.
HANDLE OpenListed(HANDLE directory, const FILE_ID_BOTH_DIR_INFO& entry, bool forDeletion) {
  const ACCESS_MASK access = (forDeletion ? DELETE : 0) | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
  return OpenInside(directory, entry.FileName, entry.FileNameLength / sizeof(wchar_t), access,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0, nullptr);
}

// Removes one listed entry, when what opens under its name is what was listed. A directory that
// cannot be opened for deletion (another program holds it without sharing deletion) is opened
// without that right and emptied all the same.
Left RemoveEntry(HANDLE directory, const FILE_ID_BOTH_DIR_INFO& entry, int level) {
  const DWORD listedKind = entry.FileAttributes & KIND_ATTRIBUTES;
  bool forDeletion = true;
  HANDLE item = OpenListed(directory, entry, true);
  if (item == INVALID_HANDLE_VALUE && listedKind == FILE_ATTRIBUTE_DIRECTORY) {
    forDeletion = false;
    item = OpenListed(directory, entry, false);
  }
  if (item == INVALID_HANDLE_VALUE) return Undeleted(entry, Left{});
  FileIdentity opened;
  const auto listedIndex = static_cast<ULONGLONG>(entry.FileId.QuadPart);
  const bool same = IdentityOf(item, opened) && opened.kind == listedKind && (listedIndex == 0 || opened.index == listedIndex);
  Left left;
  if (!same) {
    left.kept = 1;
  } else if (listedKind == FILE_ATTRIBUTE_DIRECTORY && level >= DEEPEST_LEVEL) {
    left.kept = 1;
  } else {
    Left below;
    if (listedKind == FILE_ATTRIBUTE_DIRECTORY) below = EmptyDirectory(item, level + 1);
    if (!forDeletion || !MarkForDeletion(item)) left = Undeleted(entry, below);
  }
  CloseHandle(item);
  return left;
}

// Removes everything the directory lists.
Left EmptyDirectory(HANDLE directory, int level) {
  Left left;
  alignas(LONGLONG) BYTE listing[LISTING_SIZE];
  for (FILE_INFO_BY_HANDLE_CLASS next = FileIdBothDirectoryRestartInfo;
       GetFileInformationByHandleEx(directory, next, listing, sizeof listing); next = FileIdBothDirectoryInfo) {
    for (DWORD at = 0;;) {
      const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing + at);
      if (!IsDots(entry)) left += RemoveEntry(directory, entry, level);
      if (entry.NextEntryOffset == 0) break;
      at += entry.NextEntryOffset;
    }
  }
  return left;
}

}  // namespace

TreeRemoval RemoveTree(HANDLE directory) {
  const Left left = EmptyDirectory(directory, 0);
  TreeRemoval removal;
  removal.removed = MarkForDeletion(directory);
  // A directory that stays with nothing left in it is held itself: it was opened without the
  // right to delete it, or another program holds it.
  removal.held = left.held > 0 || left.kept > 0 || removal.removed ? left.held : 1;
  return removal;
}
