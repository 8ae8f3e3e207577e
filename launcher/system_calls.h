#pragma once

#include <windows.h>

// The system calls of the run sequence whose outcomes a test must choose (failures it cannot
// provoke on a real system, an elevated token, what each creation is handed); WinMain passes
// these, the real calls, and tests override single ones.
//
// Never deleted through a pointer to it, so its destructor is not virtual: a virtual one would bring
// the C++ library's operator delete into the launcher.
class SystemCalls {
 public:

  // GetTempPathW.
  virtual DWORD TempPath(DWORD size, LPWSTR buffer) const;
  // GetShortPathNameW.
  virtual DWORD ShortPathName(LPCWSTR path, LPWSTR buffer, DWORD size) const;
  // GetTempFileNameA.
  virtual UINT TempFileName(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR name) const;
  // Whether the process token is elevated (TokenElevation).
  virtual bool ProcessIsElevated() const;
  // CreateFileA, with no attributes beyond `flags` and no template.
  virtual HANDLE OpenFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags) const;
  // CreateDirectoryA.
  virtual BOOL MakeDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES security) const;
  // ShellExecuteExA.
  virtual BOOL Launch(SHELLEXECUTEINFOA* request) const;
};
