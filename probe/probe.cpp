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
//   PROBE_HOLD_UNTIL_GONE  the name of a file beside the probe: instead of an event, the child
//                        holds the file until that one is gone (a removal has begun)
// and, as a bootstrapper hands over to the real installer:
//   PROBE_HAND_OVER      a path: the probe starts a second stage, a copy of itself, and ends without
//                        waiting for it; the second stage waits until the probe has ended (and
//                        until PROBE_HAND_OVER_GO is set, when named), reads PROBE_HAND_OVER_READS
//                        (a file beside it, readme.txt unless named), writes "read SIZE" or
//                        "missing" to the path, and makes stage-two.log beside itself
//   PROBE_HAND_OVER_GO   the name of an event the second stage waits for (two minutes at most)
//   PROBE_HAND_OVER_IN_OWN_FOLDER  (any value) starts the second stage in the probe's own folder
//
// Record format: one line per item, "key length:value", the value taken byte for byte.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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

std::string Utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(length > 0 ? length : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], length, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

// An environment variable in UTF-8; "(none)" when it is not set.
std::string WideEnvironment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length == 0 || length >= 32768 ? "(none)" : Utf8(value);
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

// Waits until the event `name` is set, two minutes at most; not at all when there is no such event.
void AwaitEvent(const std::string& name) {
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
  if (event == nullptr) return;
  WaitForSingleObject(event, LONGEST_HOLD_MS);
  CloseHandle(event);
}
// Or, in its stead, the name of a file beside the child: it holds the handle until that one is gone.
constexpr const char* HOLDER_GONE_VARIABLE = "PROBE_HOLDER_UNTIL_GONE";

void MakeReadOnlyFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void MakeSubdirectory(const std::wstring& path) {
  CreateDirectoryW(path.c_str(), nullptr);
  HANDLE file = CreateFileW((path + L"\\inner.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Starts a copy of this program, named `name` on its command line, that inherits this one's
// inheritable handles and, for its start, the environment `variables`; in `directory` (null: this
// program's current directory).
void StartCopy(const wchar_t* self, const wchar_t* name, const wchar_t* directory,
               const std::vector<std::pair<const char*, std::string>>& variables) {
  for (const auto& [variable, value] : variables) SetEnvironmentVariableA(variable, value.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  std::wstring commandLine(name);
  if (CreateProcessW(self, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, directory, &startup, &child)) {
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  for (const auto& variable : variables) SetEnvironmentVariableA(variable.first, nullptr);
}

// Creates the file and starts a copy of this program that inherits its open handle (shared for
// reading and writing, not for deletion) and keeps it past this program's end.
void HandFileToChild(const std::wstring& path, const wchar_t* self) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  StartCopy(self, L"probe-holder", nullptr,
            {{HOLDER_VARIABLE, Environment("PROBE_HOLD_UNTIL")}, {HOLDER_GONE_VARIABLE, Environment("PROBE_HOLD_UNTIL_GONE")}});
  CloseHandle(file);
}

// Holds the inherited file until the file named in HOLDER_GONE_VARIABLE, beside this program, is
// gone, polling; two minutes at most.

void HoldUntilGone(const std::string& name) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string watched(self);
  watched.resize(watched.find_last_of('\\') + 1);
  watched += name;
  for (DWORD waited = 0; waited < LONGEST_HOLD_MS && GetFileAttributesA(watched.c_str()) != INVALID_FILE_ATTRIBUTES;
       waited += 20)
    Sleep(20);
}

// The second stage of PROBE_HAND_OVER: these carry the first stage's process handle (inherited) and
// the result's path to it.
constexpr const char* FIRST_STAGE_VARIABLE = "PROBE_FIRST_STAGE";
constexpr const char* RESULT_VARIABLE = "PROBE_SECOND_STAGE_RESULT";

void WriteText(const std::wstring& path, const std::string& text) {
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(out);
}

int RunSecondStage(const std::string& firstStage) {
  const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(firstStage.c_str(), nullptr, 10)));
  WaitForSingleObject(handle, LONGEST_HOLD_MS);
  CloseHandle(handle);
  if (const std::string go = Environment("PROBE_HAND_OVER_GO"); !go.empty()) AwaitEvent(go);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring besides(self);
  besides.resize(besides.find_last_of(L'\\') + 1);
  std::string reads = Environment("PROBE_HAND_OVER_READS");
  if (reads.empty()) reads = "readme.txt";
  std::string result = "missing";
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW((besides + Widen(reads)).c_str(), GetFileExInfoStandard, &data))
    result = "read " + std::to_string(data.nFileSizeLow);
  WriteText(besides + L"stage-two.log", result);
  WriteText(Widen(Environment(RESULT_VARIABLE)), result);
  return 0;
}

// Starts the second stage: a copy of this program that inherits a handle of this process, to wait
// for its end, and runs in `directory` (null: this program's current directory).
void HandOver(const std::string& result, const wchar_t* self, const wchar_t* directory) {
  HANDLE me = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &me, SYNCHRONIZE, TRUE, 0)) return;
  StartCopy(self, L"probe-second-stage", directory,
            {{FIRST_STAGE_VARIABLE, std::to_string(reinterpret_cast<std::uintptr_t>(me))}, {RESULT_VARIABLE, result}});
  CloseHandle(me);
}

void Put(std::string& record, const std::string& key, const std::string& value) {
  record += key + " " + std::to_string(value.size()) + ":" + value + "\n";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string holding = Environment(HOLDER_VARIABLE);
  const std::string holdingUntilGone = Environment(HOLDER_GONE_VARIABLE);
  if (!holdingUntilGone.empty()) {
    HoldUntilGone(holdingUntilGone);
    return 0;
  }
  if (!holding.empty()) {
    AwaitEvent(holding);
    return 0;
  }
  if (const std::string firstStage = Environment(FIRST_STAGE_VARIABLE); !firstStage.empty()) {
    return RunSecondStage(firstStage);
  }
  FILETIME started;
  GetSystemTimeAsFileTime(&started);
  std::string record;
  Put(record, "started", std::to_string((std::uint64_t{started.dwHighDateTime} << 32) | started.dwLowDateTime));
  Put(record, "commandline", GetCommandLineA());
  Put(record, "commandline-utf8", Utf8(GetCommandLineW()));
  Put(record, "tmp", WideEnvironment(L"TMP"));
  Put(record, "temp", WideEnvironment(L"TEMP"));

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
  if (const std::string result = Environment("PROBE_HAND_OVER"); !result.empty()) {
    HandOver(result, selfWide, Environment("PROBE_HAND_OVER_IN_OWN_FOLDER").empty() ? nullptr : besides.c_str());
  }

  const std::string sleep = Environment("PROBE_SLEEP_MS");
  if (!sleep.empty()) Sleep(static_cast<DWORD>(std::strtoul(sleep.c_str(), nullptr, 10)));
  if (const std::string event = Environment("PROBE_WAIT_FOR"); !event.empty()) AwaitEvent(event);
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
