/*
 * Starts child processes for the Windows tests and reports how each one ended. StartedProcess
 * builds a Unicode environment block and a writable command line, then starts the child. Unless
 * the request asks for elevation, it uses the limited token linked to this process's token. Wait
 * then polls the child, answering its dialog boxes and calling the request's callback, and reads
 * the exit code and elapsed time before closing both handles. Spawn does both steps in one call,
 * and the other helpers patch a launcher's resource, read a probe's record and convert text
 * between UTF-16 and UTF-8.
 */
#include "process_support.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <set>
#include <stdexcept>

namespace testing_support {

namespace {

// Each ANSI byte gives at most one UTF-16 unit, so size()+1 holds the text and its terminator.
// With -1 as the length, the returned count includes the terminator, which the resize drops; a
// failed conversion (0) leaves an empty string.
std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length - 1 : 0);
  return wide;
}

// Environment names are compared case-insensitively, so "Path" and "PATH" name one variable.
bool SameName(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// Our environment with TMP, TEMP and the request's variables replaced, as a Unicode environment
// block, so that the temporary directory can be named in any script.
std::wstring EnvironmentBlock(const SpawnRequest& request) {
  // Replacements are gathered first so each inherited entry can be tested against all of them;
  // they are appended after the kept entries.
  std::map<std::wstring, std::wstring> values;
  for (const auto& value : request.environment) values[Widen(value.first)] = Widen(value.second);
  // Assigned after the request's variables, so a request entry named exactly TMP or TEMP is
  // overridden by tempDirectory.
  values[L"TMP"] = request.tempDirectory.wstring();
  values[L"TEMP"] = request.tempDirectory.wstring();
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* at = strings; *at != L'\0'; at += std::wcslen(at) + 1) {
    const std::wstring entry(at);
    // The search starts at index 1 because the per-drive current-directory entries begin with '=';
    // for those, the name runs to the second '='.
    const std::wstring name = entry.substr(0, entry.find(L'=', 1));
    bool replaced = false;
    for (const auto& value : values) replaced = replaced || SameName(value.first, name);
    // Each kept entry carries its own terminating null, so the block is a run of null-terminated
    // strings.
    if (!replaced) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& value : values) block += value.first + L"=" + value.second + L'\0';
  // The extra null ends the block, which must finish with two nulls in a row.
  return block + L'\0';
}

// The dialog boxes of one process that were answered, each once, with what each said.
struct Dialogs {
  DWORD processId;
  std::set<HWND> answered;
  std::vector<DialogText> texts;
};

// EnumWindows callback. For each visible window of the dialog class "#32770" owned by the watched
// process, it records the title and message text the first time and posts OK every time.
BOOL CALLBACK DismissDialogOf(HWND window, LPARAM dialogs) {
  auto& of = *reinterpret_cast<Dialogs*>(dialogs);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (owner == of.processId && IsWindowVisible(window) && lstrcmpA(className, "#32770") == 0) {
    // insert returns false for a window already recorded, so a dialog still showing at the next
    // poll is answered again but listed only once.
    if (of.answered.insert(window).second) {
      DialogText said;
      wchar_t text[4096] = {};
      GetWindowTextW(window, text, 4096);
      said.title = text;
      GetDlgItemTextW(window, 0xFFFF, text, 4096);  // a message box's text
      said.text = text;
      of.texts.push_back(said);
    }
    // Posted rather than sent, so the enumeration does not wait on the child; the dialog closes
    // when the child's thread handles the message.
    PostMessageA(window, WM_COMMAND, IDOK, 0);
  }
  // TRUE continues the enumeration over every top-level window.
  return TRUE;
}

// Waits for the process; returns the dialog boxes of it that were answered.
std::vector<DialogText> WaitFor(HANDLE process, DWORD processId, const SpawnRequest& request) {
  // With no dialogs to answer and no callback, one blocking wait is enough.
  if (!request.dismissDialogs && !request.whileRunning) {
    WaitForSingleObject(process, INFINITE);
    return {};
  }
  Dialogs dialogs{processId, {}, {}};
  // The body runs before the first check, so even a child that ends at once gets one pass; after
  // that it repeats about every 20 ms until the process handle is signalled.
  do {
    if (request.dismissDialogs) EnumWindows(DismissDialogOf, reinterpret_cast<LPARAM>(&dialogs));
    if (request.whileRunning) request.whileRunning(processId);
  } while (WaitForSingleObject(process, 20) == WAIT_TIMEOUT);
  return dialogs.texts;
}

// The limited token linked to this process's elevated one: what a program gets that a user starts
// without elevation. Null when there is none.
HANDLE LimitedToken() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  // This call fails when the token has no linked token, and then null is returned. The caller owns
  // the returned handle and must close it.
  const bool found = GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size) != FALSE;
  CloseHandle(token);
  return found ? linked.LinkedToken : nullptr;
}

}  // namespace

StartedProcess::StartedProcess(const SpawnRequest& request) : request_(request) {
  std::wstring environment = EnvironmentBlock(request);
  // An ANSI command line reaches the program as CreateProcessA would hand it on: through the code page.
  const std::wstring line = request.wideCommandLine.empty() ? Widen(request.commandLine) : request.wideCommandLine;
  // CreateProcessW may write into its command-line argument, so it gets this modifiable,
  // null-terminated copy.
  std::vector<wchar_t> commandLine(line.begin(), line.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  HANDLE limited = request.elevated ? nullptr : LimitedToken();
  // A non-elevated start with no limited token is refused, rather than falling back to this
  // process's own token.
  if (!request.elevated && limited == nullptr) throw std::runtime_error("no limited token to start " + request.application);
  // Taken before the process is created, so seconds includes the start itself.
  start_ = std::chrono::steady_clock::now();
  const std::wstring application = Widen(request.application);
  const std::wstring directory = Widen(request.currentDirectory);
  // A null directory makes the child inherit this process's current directory.
  const wchar_t* in = directory.empty() ? nullptr : directory.c_str();
  const BOOL started =
      limited != nullptr
          ? CreateProcessAsUserW(limited, application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                 CREATE_UNICODE_ENVIRONMENT, &environment[0], in, &startup, &process)
          : CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                           &environment[0], in, &startup, &process);
  // The token is closed whether or not the start succeeded.
  if (limited != nullptr) CloseHandle(limited);
  if (!started) throw std::runtime_error("the process cannot be started: " + request.application);
  process_ = process.hProcess;
  thread_ = process.hThread;
  processId_ = process.dwProcessId;
}

StartedProcess::~StartedProcess() {
  // Waiting here closes the handles even when Wait was never called; after Wait, process_ is null
  // and this does nothing.
  if (process_) Wait();
}

SpawnResult StartedProcess::Wait() {
  SpawnResult result;
  // A repeated Wait returns a default result with exit code 0.
  if (!process_) return result;
  result.dialogs = WaitFor(process_, processId_, request_);
  result.dialogsAnswered = static_cast<int>(result.dialogs.size());
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  GetExitCodeProcess(process_, &result.exitCode);
  CloseHandle(thread_);
  CloseHandle(process_);
  process_ = thread_ = nullptr;
  return result;
}

// The temporary's Wait closes the handles, so its destructor then has nothing to do.
SpawnResult Spawn(const SpawnRequest& request) { return StartedProcess(request).Wait(); }

bool Kill(unsigned long processId) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  // False when no process with this id can be opened for termination.
  if (process == nullptr) return false;
  const bool killed = TerminateProcess(process, KILLED_EXIT_CODE) != FALSE;
  CloseHandle(process);
  return killed;
}

void MakeLauncherVariant(const std::string& launcher, const std::string& target, const Bytes& package) {
  // FALSE as the last argument lets the copy overwrite an existing target.
  if (!CopyFileA(launcher.c_str(), target.c_str(), FALSE)) throw std::runtime_error("cannot copy " + launcher);
  // FALSE keeps the copy's other resources; only the entry written below is replaced.
  HANDLE update = BeginUpdateResourceA(target.c_str(), FALSE);
  if (update == nullptr) throw std::runtime_error("cannot update " + target);
  const BOOL changed = UpdateResourceA(update, "PACKAGE", MAKEINTRESOURCEA(105), 0,
                                       const_cast<std::uint8_t*>(package.data()), static_cast<DWORD>(package.size()));
  if (!changed || !EndUpdateResourceA(update, FALSE)) throw std::runtime_error("cannot bind a package into " + target);
}

// Parses repeated entries of the form "key length:value" followed by one separator byte. Because
// length gives the value's byte count, a value may contain spaces or colons. Example: "name
// 3:abc\n" gives key "name" with value "abc", and the next entry starts at 6+1+3+1 = 11.
ProbeRecord ReadProbeRecord(const std::string& path) {
  ProbeRecord record;
  const Bytes bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::size_t colon = text.find(':', space);
    const std::size_t length = std::stoul(text.substr(space + 1, colon - space - 1));
    // A repeated key appends, keeping its values in file order.
    record[text.substr(at, space - at)].push_back(text.substr(colon + 1, length));
    at = colon + 1 + length + 1;
  }
  return record;
}

std::string Utf8(const std::wstring& text) {
  // One UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair, two units, becomes four).
  // The length is passed explicitly, so no terminator is converted, and an empty input yields 0.
  std::string utf8(text.size() * 3 + 1, '\0');
  utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                           &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

std::wstring FromUtf8(const std::string& text) {
  // Each UTF-8 byte yields at most one UTF-16 unit.
  std::wstring wide(text.size() + 1, L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], static_cast<int>(wide.size()))));
  return wide;
}

}  // namespace testing_support
