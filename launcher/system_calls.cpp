#include "system_calls.h"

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

UINT SystemCalls::TempNumber() const { return GetTickCount(); }

bool SystemCalls::ProcessIsElevated() const {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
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
  return ::OpenInside(directory, name, lstrlenW(name), access, share, disposition, options, security);
}

BOOL SystemCalls::Launch(SHELLEXECUTEINFOA* request) const { return ShellExecuteExA(request); }

void SystemCalls::Pause(DWORD milliseconds) const { PauseAnsweringMessages(milliseconds); }

bool SystemCalls::AwaitProcess(HANDLE process) const { return WaitAnsweringMessages(process, INFINITE); }
