/*
 * Gives the launcher's run one seam to the system: each method passes its arguments to one Windows
 * call, or to a short fixed sequence of them, and returns the outcome unchanged or reduced to a
 * bool, so a test can replace any single call through the virtual methods. The two waits go
 * through the message pump, so the thread keeps answering its window while it waits. The token,
 * registry and security queries each release what they opened before returning.
 */
#include "system_calls.h"

#include <aclapi.h>
#include <shellapi.h>

#include "handle_files.h"
#include "message_pump.h"

DWORD SystemCalls::TempPath(DWORD size, LPWSTR buffer) const { return GetTempPathW(size, buffer); }

UINT SystemCalls::WindowsDirectory(LPWSTR buffer, UINT size) const { return GetSystemWindowsDirectoryW(buffer, size); }

DWORD SystemCalls::ShortPathName(LPCWSTR path, LPWSTR buffer, DWORD size) const {
  return GetShortPathNameW(path, buffer, size);
}

UINT SystemCalls::TempFileName(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR name) const {
  return GetTempFileNameA(directory, prefix, unique, name);
}

// The 32-bit count of milliseconds since start-up, which wraps to zero after about 49.7 days.
UINT SystemCalls::TempNumber() const { return GetTickCount(); }

bool SystemCalls::ProcessIsElevated() const {
  HANDLE token = nullptr;
  // A token that cannot be opened counts as unelevated, not as a failure.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // A failed query also reads as unelevated, and the token is closed on both paths because it was
  // opened.
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                        elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

HANDLE SystemCalls::OpenFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags) const {
  return CreateFileA(path, access, share, security, disposition, flags, nullptr);
}

HANDLE SystemCalls::OpenInside(HANDLE directory, LPCWSTR name, ACCESS_MASK access, ULONG share, ULONG disposition,
                               ULONG options, PSECURITY_DESCRIPTOR security) const {
  // The length is counted here because the free function takes an explicit length; the qualified
  // name picks that function over this method.
  return ::OpenInside(directory, name, lstrlenW(name), access, share, disposition, options, security);
}

BOOL SystemCalls::Launch(SHELLEXECUTEINFOW* request) const { return ShellExecuteExW(request); }

void SystemCalls::Pause(DWORD milliseconds) const { PauseAnsweringMessages(milliseconds); }

bool SystemCalls::AwaitProcess(HANDLE process) const { return WaitAnsweringMessages(process, INFINITE); }

BOOL SystemCalls::StartProcess(LPCWSTR program, LPWSTR commandLine, LPCWSTR directory,
                               PROCESS_INFORMATION* started) const {
  STARTUPINFOW startup;
  // Zeroed so that every field not set below takes its default; cb must hold the structure's size,
  // and STARTF_USESHOWWINDOW makes wShowWindow take effect.
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  return CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, directory, &startup, started);
}

bool SystemCalls::MachineClassValue(LPCWSTR key, LPWSTR value, DWORD size) const {
  wchar_t path[MAX_PATH] = L"Software\\Classes\\";
  // Keeps lstrcatW inside MAX_PATH with room for the terminator: the prefix has 17 characters, so
  // a key of at most 242 characters fits (17 + 242 = 259).
  if (lstrlenW(path) + lstrlenW(key) >= MAX_PATH) return false;
  lstrcatW(path, key);
  HKEY opened = nullptr;
  // KEY_WOW64_64KEY reads the 64-bit view even from a 32-bit process.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) return false;
  // RegGetValueW counts the buffer in bytes: 260 characters are 520 bytes. A value larger than
  // that returns ERROR_MORE_DATA and so reads as false.
  DWORD got = size * sizeof(wchar_t);
  const LSTATUS read = RegGetValueW(opened, nullptr, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                                    nullptr, value, &got);
  RegCloseKey(opened);
  return read == ERROR_SUCCESS;
}

UINT SystemCalls::SystemDirectory(LPWSTR buffer, UINT size) const { return GetSystemDirectoryW(buffer, size); }

bool SystemCalls::JobAccounting(HANDLE job, JOBOBJECT_BASIC_ACCOUNTING_INFORMATION& accounting) const {
  return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr) != FALSE;
}

bool SystemCalls::VolumeSpace(LPCSTR directory, LPSTR root, DWORD rootSize, ULONGLONG& available) const {
  ULARGE_INTEGER free{};
  // The root comes from the volume path, while the free space is asked of the directory itself;
  // the first output is the space available to this user, so per-user quotas count.
  if (!GetVolumePathNameA(directory, root, rootSize) || !GetDiskFreeSpaceExA(directory, &free, nullptr, nullptr))
    return false;
  available = free.QuadPart;
  return true;
}

bool SystemCalls::OwnerOf(HANDLE object, BYTE (&owner)[SECURITY_MAX_SID_SIZE]) const {
  PSID found = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The owner SID points into the descriptor that the call allocates, so it is copied out before
  // LocalFree releases that descriptor.
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &found, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  // A null owner reads as false; the copy is bounded by SECURITY_MAX_SID_SIZE.
  const bool copied = found != nullptr && CopySid(SECURITY_MAX_SID_SIZE, owner, found);
  LocalFree(descriptor);
  return copied;
}

ULONGLONG SystemCalls::Now() const {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two 32-bit halves are joined with the high half first; a FILETIME need not be aligned for
  // a 64-bit read.
  return (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}
