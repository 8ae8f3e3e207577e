#include "launch.h"

#include <shellapi.h>

#include <cstring>

#include "ansi_path.h"
#include "elevated_start.h"
#include "process_tree.h"
#include "retry_schedule.h"
#include "temp_path.h"

namespace {

// Whether the launch path's directory (the path cut at its last backslash) is the held extraction
// directory itself.
bool LeadsIntoExtractionDirectory(const RunObjects& objects, const char* launchPath) {
  char directory[PATH_BUFFER_SIZE] = {};
  const char* slash = LastBackslash(launchPath);
  if (slash == nullptr) return false;
  std::memcpy(directory, launchPath, static_cast<std::size_t>(slash - launchPath));
  return objects.LeadsToExtractionDirectory(directory);
}

// Whether a refused start may succeed once another program lets go of the file.
bool HeldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// Points TMP and TEMP of the launcher's environment, which the setup program inherits, at the
// system's own temporary directory, where the user cannot change what an administrator made.
bool GiveSystemTemporaryDirectory(const SystemCalls& system) {
  wchar_t folder[WIDE_PATH_SIZE];
  return SystemTempFolder(system, folder) && SetEnvironmentVariableW(L"TMP", folder) &&
         SetEnvironmentVariableW(L"TEMP", folder);
}

// What is started: the launch entry, its parameters and where it starts.
struct StartRequest {
  wchar_t launchPath[PATH_BUFFER_SIZE];
  const wchar_t* parameters;
  const wchar_t* directory;  // null for the launcher's own current directory
};

// One start; false with the system's reason in `error` when it is refused.
bool Start(const SystemCalls& system, bool elevated, const StartRequest& request, HANDLE& process, DWORD& error) {
  process = nullptr;
  if (elevated) {
    ElevatedStart start;
    if (!BuildElevatedStart(system, request.launchPath, request.parameters, start)) {
      error = ERROR_NO_ASSOCIATION;
      return false;
    }
    PROCESS_INFORMATION started;
    std::memset(&started, 0, sizeof started);
    SetLastError(ERROR_SUCCESS);
    if (!system.StartProcess(start.program, start.commandLine, request.directory, &started)) {
      error = GetLastError();
      return false;
    }
    CloseHandle(started.hThread);
    process = started.hProcess;
    return true;
  }
  SHELLEXECUTEINFOW shell;
  std::memset(&shell, 0, sizeof shell);
  shell.cbSize = sizeof shell;
  shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  shell.lpFile = request.launchPath;
  shell.lpParameters = request.parameters;
  shell.lpDirectory = request.directory;
  shell.nShow = SW_SHOW;
  SetLastError(ERROR_SUCCESS);
  const bool started = system.Launch(&shell) != FALSE;
  error = started ? ERROR_SUCCESS : GetLastError();
  process = shell.hProcess;
  return started;
}

}  // namespace

Launched LaunchAndWait(const SystemCalls& system, const RunObjects& objects, const char* launchPath,
                       const wchar_t* parameters, LaunchChoices choices) {
  Launched launched;
  StartRequest request;
  request.parameters = parameters;
  wchar_t directory[PATH_BUFFER_SIZE];
  request.directory = choices.inItsOwnFolder ? directory : nullptr;
  if (!LeadsIntoExtractionDirectory(objects, launchPath) || !WidenPath(launchPath, request.launchPath) ||
      !WidenPath(objects.ExtractionDirectory(), directory)) {
    return launched;
  }
  if (objects.Elevated() && !GiveSystemTemporaryDirectory(system)) return launched;
  ProcessTree tree(system);
  const bool treeJoined = choices.wholeTree && tree.Join();
  HANDLE process = nullptr;
  DWORD error = ERROR_SUCCESS;
  launched.started = Start(system, objects.Elevated(), request, process, error);
  for (int retry = 0; !launched.started && HeldByAnotherProgram(error) && RetryPause(retry) != 0; ++retry) {
    system.Pause(RetryPause(retry));
    launched.started = Start(system, objects.Elevated(), request, process, error);
  }
  if (process != nullptr) {
    launched.waitFailed = !system.AwaitProcess(process);
    launched.waited = !launched.waitFailed && GetExitCodeProcess(process, &launched.exitCode) != FALSE;
    CloseHandle(process);
  }
  if (treeJoined && launched.started && !launched.waitFailed) launched.waitFailed = !tree.WaitUntilAlone();
  return launched;
}
