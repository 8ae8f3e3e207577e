#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

// Files reached through the handles of the directories that hold them, never by a path: what is
// opened this way is what lies in that directory now, whatever anyone renames or links elsewhere.

// Opens (with FILE_CREATE: makes) the entry `name` (`length` characters, not zero-terminated) of
// the directory held by `directory`, as NtCreateFile does with that directory as the root. A
// junction or symbolic link is opened as itself, never followed. `security`, when given, is the new
// object's descriptor. INVALID_HANDLE_VALUE when it cannot, with the system's reason as the last
// error (ERROR_ALREADY_EXISTS for a name taken, with FILE_CREATE).
HANDLE OpenInside(HANDLE directory, const wchar_t* name, std::size_t length, ACCESS_MASK access, ULONG share,
                  ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security);

// What tells one file from another: its volume, its identity on the volume, and whether it is a
// directory or a link. The 64-bit file index is what directory listings give, but it is not unique
// on every file system (ReFS, Dev Drives): where the volume gives the 128-bit file id, that is
// compared too.
struct FileIdentity {
  ULONGLONG volume = 0;  // the volume's serial number, in 64 bits where the system gives them
  ULONGLONG index = 0;   // the 64-bit file index
  BYTE id[16] = {};      // the 128-bit file id; zeros where the volume gives none
  DWORD kind = 0;        // FILE_ATTRIBUTE_DIRECTORY and FILE_ATTRIBUTE_REPARSE_POINT, as far as set

  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index == other.index && kind == other.kind &&
           std::memcmp(id, other.id, sizeof id) == 0;
  }
};

// The identity of the file held by `file`; false when the system does not say.
bool IdentityOf(HANDLE file, FileIdentity& identity);

// Lets the file or the empty directory held by `file` (opened with DELETE) go when its last handle
// is closed. False when the system refuses (a read-only file, a directory that is not empty).
bool MarkForDeletion(HANDLE file);
