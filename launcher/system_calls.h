#pragma once

#include <windows.h>

// The system calls through which the run makes and reaches its temporary objects, and the ones
// whose outcomes a test must choose (failures it cannot provoke on a real system, an elevated
// token, what each creation is handed, an attacker acting between two steps). WinMain passes these,
// the real calls, and tests override single ones.
//
// Never deleted through a pointer to it, so its destructor is not virtual: a virtual one would bring
// the C++ library's operator delete into the launcher.
class SystemCalls {
 public:
  // GetTempPathW: the user's temporary directory, the home of an unelevated run's objects.
  virtual DWORD TempPath(DWORD size, LPWSTR buffer) const;
  // GetSystemWindowsDirectoryW: the system's own directory, whose Temp folder an elevated run uses.
  virtual UINT WindowsDirectory(LPWSTR buffer, UINT size) const;
  // GetShortPathNameW.
  virtual DWORD ShortPathName(LPCWSTR path, LPWSTR buffer, DWORD size) const;
  // GetTempFileNameA.
  virtual UINT TempFileName(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR name) const;
  // Where an elevated run starts counting the numbers of its own temporary names: the system's tick
  // count, as GetTempFileNameA starts.
  virtual UINT TempNumber() const;
  // Whether the process token is elevated (TokenElevation).
  virtual bool ProcessIsElevated() const;
  // CreateFileA, with no attributes beyond `flags` and no template.
  virtual HANDLE OpenFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags) const;
  // OpenInside (handle_files.h): an entry of a held directory, reached through its handle.
  virtual HANDLE OpenInside(HANDLE directory, LPCWSTR name, ACCESS_MASK access, ULONG share, ULONG disposition,
                            ULONG options, PSECURITY_DESCRIPTOR security) const;
  // ShellExecuteExW: how an unelevated run starts its setup program.
  virtual BOOL Launch(SHELLEXECUTEINFOW* request) const;
  // CreateProcessW of `program` with `commandLine`, shown normally, inheriting no handle, in
  // `directory` (null: the launcher's own current directory): how an elevated run starts it.
  virtual BOOL StartProcess(LPCWSTR program, LPWSTR commandLine, LPCWSTR directory, PROCESS_INFORMATION* started) const;
  // The default value of HKEY_LOCAL_MACHINE\Software\Classes\`key` (the machine's 64-bit view) as
  // registered, environment variables not expanded, into `value` of `size` characters; false when
  // there is none.
  virtual bool MachineClassValue(LPCWSTR key, LPWSTR value, DWORD size) const;
  // GetSystemDirectoryW.
  virtual UINT SystemDirectory(LPWSTR buffer, UINT size) const;
  // QueryInformationJobObject's basic accounting of `job`; false when the job cannot be asked.
  virtual bool JobAccounting(HANDLE job, JOBOBJECT_BASIC_ACCOUNTING_INFORMATION& accounting) const;
  // GetVolumePathNameA and GetDiskFreeSpaceExA of `directory`: its volume's root ("C:\\") and the
  // bytes free there for this user; false when either cannot be told.
  virtual bool VolumeSpace(LPCSTR directory, LPSTR root, DWORD rootSize, ULONGLONG& available) const;
  // The owner of the object held by `object` (opened with READ_CONTROL) into `owner`; false when
  // the system does not say.
  virtual bool OwnerOf(HANDLE object, BYTE (&owner)[SECURITY_MAX_SID_SIZE]) const;
  // GetSystemTimeAsFileTime: the time now, in 100 ns since 1601, as files' times are told.
  virtual ULONGLONG Now() const;
  // Waits `milliseconds` before a retry, answering the thread's messages meanwhile.
  virtual void Pause(DWORD milliseconds) const;
  // Waits without a time limit until the setup program's process has ended, answering the thread's
  // messages meanwhile; false when the wait fails.
  virtual bool AwaitProcess(HANDLE process) const;
};
