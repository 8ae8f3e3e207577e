#include "launch.h"

#include <shellapi.h>

#include <cstring>

#include "elevated_start.h"
#include "process_tree.h"
#include "retry_schedule.h"

namespace {

// Whether the launch path's directory (the path cut at its last backslash) is the held extraction
// directory itself.
bool LeadsIntoExtractionDirectory(const RunObjects& objects, const char* launchPath) {
  char directory[PATH_BUFFER_SIZE] = {};
  const char* slash = std::strrchr(launchPath, '\\');
  if (slash == nullptr) return false;
  std::memcpy(directory, launchPath, static_cast<std::size_t>(slash - launchPath));
  return objects.LeadsToExtractionDirectory(directory);
}

// Whether a refused start may succeed once another program lets go of the file.
bool HeldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// One start; false with the system's reason in `error` when it is refused. `directory`: where the
// setup program starts, null for the launcher's own current directory.
bool Start(const SystemCalls& system, bool elevated, const char* launchPath, const char* commandLine,
           const char* directory, HANDLE& process, DWORD& error) {
  process = nullptr;
  if (elevated) {
    ElevatedStart start;
    if (!BuildElevatedStart(system, launchPath, commandLine, start)) {
      error = ERROR_NO_ASSOCIATION;
      return false;
    }
    PROCESS_INFORMATION started;
    std::memset(&started, 0, sizeof started);
    SetLastError(ERROR_SUCCESS);
    if (!system.StartProcess(start.program, start.commandLine, directory, &started)) {
      error = GetLastError();
      return false;
    }
    CloseHandle(started.hThread);
    process = started.hProcess;
    return true;
  }
  SHELLEXECUTEINFOA request;
  std::memset(&request, 0, sizeof request);
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  request.lpFile = launchPath;
  request.lpParameters = commandLine;
  request.lpDirectory = directory;
  request.nShow = SW_SHOW;
  SetLastError(ERROR_SUCCESS);
  const bool started = system.Launch(&request) != FALSE;
  error = started ? ERROR_SUCCESS : GetLastError();
  process = request.hProcess;
  return started;
}

}  // namespace

Launched LaunchAndWait(const SystemCalls& system, const RunObjects& objects, const char* launchPath,
                       const char* commandLine, LaunchChoices choices) {
  Launched launched;
  if (!LeadsIntoExtractionDirectory(objects, launchPath)) return launched;
  ProcessTree tree;
  const bool treeJoined = choices.wholeTree && tree.Join();
  const char* directory = choices.inItsOwnFolder ? objects.ExtractionDirectory() : nullptr;
  HANDLE process = nullptr;
  DWORD error = ERROR_SUCCESS;
  launched.started = Start(system, objects.Elevated(), launchPath, commandLine, directory, process, error);
  for (int retry = 0; !launched.started && HeldByAnotherProgram(error) && RetryPause(retry) != 0; ++retry) {
    system.Pause(RetryPause(retry));
    launched.started = Start(system, objects.Elevated(), launchPath, commandLine, directory, process, error);
  }
  if (process != nullptr) {
    launched.waitFailed = !system.AwaitProcess(process);
    launched.waited = !launched.waitFailed && GetExitCodeProcess(process, &launched.exitCode) != FALSE;
    CloseHandle(process);
  }
  if (treeJoined && launched.started && !launched.waitFailed) tree.WaitUntilAlone();
  return launched;
}
