// A stand-in setup program. It records what it was started with: its full command line, its
// current directory, its own path, and every file beside it with its size and a checksum, then
// waits and exits as its environment asks. Used as the launch entry of the tests, the demo and
// the benchmark.
//
// Environment:
//   PROBE_RECORD     where the record goes (default: probe-record.txt in the current directory)
//   PROBE_SLEEP_MS   how long to wait before writing the record and exiting
//   PROBE_EXIT_CODE  the exit code (default 0)
//   PROBE_LEAVE_FILE the name of a file to create beside itself, which the launcher must remove
//   PROBE_LEAVE_UNSPELLABLE_FILE  (any value) makes Жук.log beside itself through the wide calls,
//                    a name that the ANSI code page 1252 cannot spell
// and, made after the record's file list, what the launcher's removal meets:
//   PROBE_READONLY_FILE  the name of a read-only file to create beside itself
//   PROBE_SUBDIR         the name of a subdirectory to create beside itself, with a file in it
//   PROBE_HOLD_FILE      the name of a file to create beside itself and hand, open and not to be
//                        deleted, to a child copy of the probe that outlives it
//   PROBE_HOLD_UNTIL     the name of an event: the child holds the file until it is set (for two
//                        minutes at most)
//
// Record format: one line per item, "key length:value", the value taken byte for byte.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Environment(const char* name) {
  char value[1024] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// Paths beside the probe are wide: under Wine the probe's own path comes back in its long form,
// which the ANSI code page may not spell even where the launcher reached it by its short form.
std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length - 1 : 0);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow(text.size() * 2 + 1, '\0');
  const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], static_cast<int>(narrow.size()),
                                         nullptr, nullptr);
  narrow.resize(length > 0 ? length - 1 : 0);
  return narrow;
}

std::uint32_t Checksum(const std::wstring& path) {
  std::uint32_t hash = 2166136261u;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::string buffer(1 << 16, '\0');
  DWORD got = 0;
  while (ReadFile(file, &buffer[0], static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 16777619u;
  }
  CloseHandle(file);
  return hash;
}

// The child of PROBE_HOLD_FILE: it only keeps the handle it inherited open until the event named
// in this variable is set.
constexpr const char* HOLDER_VARIABLE = "PROBE_HOLDER_UNTIL";
constexpr DWORD LONGEST_HOLD_MS = 120000;

void MakeReadOnlyFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void MakeSubdirectory(const std::wstring& path) {
  CreateDirectoryW(path.c_str(), nullptr);
  HANDLE file = CreateFileW((path + L"\\inner.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Creates the file and starts a copy of this program that inherits its open handle (shared for
// reading and writing, not for deletion) and keeps it past this program's end.
void HandFileToChild(const std::wstring& path, const wchar_t* self) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetEnvironmentVariableA(HOLDER_VARIABLE, Environment("PROBE_HOLD_UNTIL").c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  wchar_t commandLine[] = L"probe-holder";
  if (CreateProcessW(self, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  SetEnvironmentVariableA(HOLDER_VARIABLE, nullptr);
  CloseHandle(file);
}

void Put(std::string& record, const std::string& key, const std::string& value) {
  record += key + " " + std::to_string(value.size()) + ":" + value + "\n";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string holding = Environment(HOLDER_VARIABLE);
  if (!holding.empty()) {
    HANDLE until = OpenEventA(SYNCHRONIZE, FALSE, holding.c_str());
    if (until != nullptr) WaitForSingleObject(until, LONGEST_HOLD_MS);
    return 0;
  }
  FILETIME started;
  GetSystemTimeAsFileTime(&started);
  std::string record;
  Put(record, "started", std::to_string((std::uint64_t{started.dwHighDateTime} << 32) | started.dwLowDateTime));
  Put(record, "commandline", GetCommandLineA());

  char directory[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, directory);
  Put(record, "cwd", directory);

  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  Put(record, "self", self);
  wchar_t selfWide[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, selfWide, MAX_PATH);
  std::wstring besides(selfWide);
  besides.resize(besides.find_last_of(L'\\') + 1);

  const std::string leave = Environment("PROBE_LEAVE_FILE");
  if (!leave.empty()) {
    HANDLE file = CreateFileW((besides + Widen(leave)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }

  if (!Environment("PROBE_LEAVE_UNSPELLABLE_FILE").empty()) {
    HANDLE file = CreateFileW((besides + L"\u0416\u0443\u043a.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((besides + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::uint64_t size = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
      Put(record, "file", Narrow(found.cFileName) + " " + std::to_string(size) + " " +
                              std::to_string(Checksum(besides + found.cFileName)));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  if (const std::string name = Environment("PROBE_READONLY_FILE"); !name.empty()) {
    MakeReadOnlyFile(besides + Widen(name));
  }
  if (const std::string name = Environment("PROBE_SUBDIR"); !name.empty()) MakeSubdirectory(besides + Widen(name));
  if (const std::string name = Environment("PROBE_HOLD_FILE"); !name.empty()) {
    HandFileToChild(besides + Widen(name), selfWide);
  }

  const std::string sleep = Environment("PROBE_SLEEP_MS");
  if (!sleep.empty()) Sleep(static_cast<DWORD>(std::strtoul(sleep.c_str(), nullptr, 10)));
  Put(record, "finished", "yes");

  std::string target = Environment("PROBE_RECORD");
  if (target.empty()) target = "probe-record.txt";
  HANDLE out = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(out, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(out);
  }
  return static_cast<int>(std::strtol(Environment("PROBE_EXIT_CODE").c_str(), nullptr, 10));
}
