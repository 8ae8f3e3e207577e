/*
 * Wraps native calls that work on handles. OpenInside hands NtCreateFile a counted name relative
 * to a directory handle, IdentityOf reads a file's volume, index, id and kind, and MarkForDeletion
 * sets the delete-on-close disposition.
 */
#include "handle_files.h"

#include <winternl.h>

HANDLE OpenInside(HANDLE directory, const wchar_t* name, std::size_t length, ACCESS_MASK access, ULONG share,
                  ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security) {
  constexpr std::size_t LONGEST_NAME = 32767;
  // UNICODE_STRING lengths are 16-bit byte counts, so a name over 32767 characters (65534 bytes)
  // would wrap; such names are refused at once.
  if (length > LONGEST_NAME) return INVALID_HANDLE_VALUE;
  UNICODE_STRING objectName;
  objectName.Buffer = const_cast<wchar_t*>(name);
  objectName.Length = static_cast<USHORT>(length * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, security);
  IO_STATUS_BLOCK status;
  HANDLE file = INVALID_HANDLE_VALUE;
  // SYNCHRONIZE with FILE_SYNCHRONOUS_IO_NONALERT gives a handle for synchronous I/O, and
  // FILE_OPEN_REPARSE_POINT opens a link as itself.
  const NTSTATUS result = NtCreateFile(&file, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                                       share, disposition,
                                       options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(result)) return file;
  // The NTSTATUS becomes the Win32 code that GetLastError callers expect.
  SetLastError(RtlNtStatusToDosError(result));
  return INVALID_HANDLE_VALUE;
}

bool IdentityOf(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return false;
  identity = FileIdentity{};
  identity.volume = information.dwVolumeSerialNumber;
  identity.index = (ULONGLONG{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  identity.kind = information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  FILE_ID_INFO wide;
  // Where FileIdInfo is answered, its serial and 128-bit id replace the 32-bit serial; otherwise
  // id stays zero from the reset above.
  if (GetFileInformationByHandleEx(file, FileIdInfo, &wide, sizeof wide)) {
    identity.volume = wide.VolumeSerialNumber;
    std::memcpy(identity.id, wide.FileId.Identifier, sizeof identity.id);
  }
  return true;
}

bool MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}
