#include "dead_runs.h"

#include "handle_files.h"
#include "remove_tree.h"
#include "wide_text.h"

namespace {

// Room for a good many listed entries of the short names runs make.
constexpr DWORD LISTING_SIZE = 4096;
// "vek", one to four hexadecimal digits, ".tmp".
constexpr DWORD SHORTEST_RUN_NAME = 8;
constexpr DWORD LONGEST_RUN_NAME = 11;
constexpr DWORD PREFIX_LENGTH = 3;
constexpr DWORD SUFFIX_LENGTH = 4;
constexpr DWORD NAME_SIZE = LONGEST_RUN_NAME + 1;

bool IsHexDigit(wchar_t c) {
  const wchar_t upper = AsciiUpper(c);
  return (upper >= L'0' && upper <= L'9') || (upper >= L'A' && upper <= L'F');
}

bool IsRunName(const wchar_t* name, DWORD length) {
  if (length < SHORTEST_RUN_NAME || length > LONGEST_RUN_NAME) return false;
  const DWORD digits = length - PREFIX_LENGTH - SUFFIX_LENGTH;
  for (DWORD at = PREFIX_LENGTH; at < PREFIX_LENGTH + digits; ++at) {
    if (!IsHexDigit(name[at])) return false;
  }
  return SameAsciiText(name, PREFIX_LENGTH, L"VEK") &&
         SameAsciiText(name + PREFIX_LENGTH + digits, SUFFIX_LENGTH, L".TMP");
}

// Whether the object held by `object`, listed as `entry`, is a dead run's by every rule but its name.
bool BelongsToADeadRun(const SystemCalls& system, HANDLE object, const FILE_ID_BOTH_DIR_INFO& entry,
                const RunOwnership& ownership, ULONGLONG now) {
  FileIdentity identity;
  const auto listedIndex = static_cast<ULONGLONG>(entry.FileId.QuadPart);
  if (!IdentityOf(object, identity) || identity.kind != (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (listedIndex != 0 && identity.index != listedIndex))
    return false;
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(object, FileStandardInfo, &standard, sizeof standard) ||
      (!standard.Directory && standard.NumberOfLinks != 1) ||
      !GetFileInformationByHandleEx(object, FileBasicInfo, &basic, sizeof basic))
    return false;
  const auto written = static_cast<ULONGLONG>(basic.LastWriteTime.QuadPart);
  if (now < written || now - written < DEAD_RUN_AGE_100NS) return false;
  alignas(DWORD) BYTE owner[SECURITY_MAX_SID_SIZE];
  return system.OwnerOf(object, owner) && OwnedLikeARun(owner, ownership);
}

// Removes the listed entry when it is a dead run's; whether it went.
bool RemoveWhenDead(const SystemCalls& system, HANDLE directory, const FILE_ID_BOTH_DIR_INFO& entry,
                    const RunOwnership& ownership, ULONGLONG now) {
  const DWORD length = entry.FileNameLength / sizeof(wchar_t);
  if (!IsRunName(entry.FileName, length) || (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // Judged young by the listing, an object is not even opened: a live run that has just been given
  // the name (the empty file GetTempFileNameA makes, which it deletes before it creates its own
  // object there) would find it held and the name taken, and leave the empty file behind.
  const auto listedWrite = static_cast<ULONGLONG>(entry.LastWriteTime.QuadPart);
  if (now < listedWrite || now - listedWrite < DEAD_RUN_AGE_100NS) return false;
  wchar_t name[NAME_SIZE] = {};
  for (DWORD at = 0; at < length; ++at) name[at] = entry.FileName[at];
  const HANDLE object = system.OpenInside(directory, name,
                                          DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL, 0,
                                          FILE_OPEN, 0, nullptr);
  if (object == INVALID_HANDLE_VALUE) return false;
  bool removed = false;
  if (BelongsToADeadRun(system, object, entry, ownership, now))
    removed = (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveTree(object).removed : MarkForDeletion(object);
  CloseHandle(object);
  return removed;
}

}  // namespace

bool OwnedLikeARun(PSID owner, const RunOwnership& ownership) {
  if (!IsValidSid(owner)) return false;
  if (!ownership.elevated) return ownership.user != nullptr && IsValidSid(ownership.user) && EqualSid(owner, ownership.user);
  return IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid);
}

int RemoveDeadRuns(const SystemCalls& system, HANDLE directory, const RunOwnership& ownership) {
  const ULONGLONG start = system.Now();
  int removed = 0;
  alignas(LONGLONG) BYTE listing[LISTING_SIZE];
  for (FILE_INFO_BY_HANDLE_CLASS next = FileIdBothDirectoryRestartInfo;
       GetFileInformationByHandleEx(directory, next, listing, sizeof listing); next = FileIdBothDirectoryInfo) {
    for (DWORD at = 0;;) {
      const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing + at);
      const ULONGLONG now = system.Now();
      if (removed == DEAD_RUNS_AT_MOST || now < start || now - start >= DEAD_RUNS_BUDGET_100NS) return removed;
      if (RemoveWhenDead(system, directory, entry, ownership, now)) ++removed;
      if (entry.NextEntryOffset == 0) break;
      at += entry.NextEntryOffset;
    }
  }
  return removed;
}
