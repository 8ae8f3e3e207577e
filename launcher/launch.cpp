#include "launch.h"

#include <shellapi.h>

#include <cstring>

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

// One start through the shell; false with the system's reason in `error` when it refuses.
bool Start(const SystemCalls& system, const char* launchPath, const char* commandLine, HANDLE& process, DWORD& error) {
  SHELLEXECUTEINFOA request;
  std::memset(&request, 0, sizeof request);
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  request.lpFile = launchPath;
  request.lpParameters = commandLine;
  request.nShow = SW_SHOW;
  SetLastError(ERROR_SUCCESS);
  const bool started = system.Launch(&request) != FALSE;
  error = started ? ERROR_SUCCESS : GetLastError();
  process = request.hProcess;
  return started;
}

}  // namespace

Launched LaunchAndWait(const SystemCalls& system, const RunObjects& objects, const char* launchPath,
                       const char* commandLine, bool wholeTree) {
  Launched launched;
  if (!LeadsIntoExtractionDirectory(objects, launchPath)) return launched;
  ProcessTree tree;
  const bool treeJoined = wholeTree && tree.Join();
  HANDLE process = nullptr;
  DWORD error = ERROR_SUCCESS;
  launched.started = Start(system, launchPath, commandLine, process, error);
  for (int retry = 0; !launched.started && HeldByAnotherProgram(error) && RetryPause(retry) != 0; ++retry) {
    system.Pause(RetryPause(retry));
    launched.started = Start(system, launchPath, commandLine, process, error);
  }
  if (process != nullptr) {
    launched.waitFailed = !system.AwaitProcess(process);
    launched.waited = !launched.waitFailed && GetExitCodeProcess(process, &launched.exitCode) != FALSE;
    CloseHandle(process);
  }
  if (treeJoined && launched.started && !launched.waitFailed) tree.WaitUntilAlone();
  return launched;
}
