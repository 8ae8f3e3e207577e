#include "launch.h"

#include <shellapi.h>

#include <cstring>

#include "message_pump.h"
#include "resource.h"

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

}  // namespace

Launched LaunchAndWait(const SystemCalls& system, const RunObjects& objects, const char* launchPath,
                       const char* commandLine) {
  Launched launched;
  if (!LeadsIntoExtractionDirectory(objects, launchPath)) return launched;
  SHELLEXECUTEINFOA request;
  std::memset(&request, 0, sizeof request);
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS;
  request.lpFile = launchPath;
  request.lpParameters = commandLine;
  request.nShow = SW_SHOW;
  launched.started = system.Launch(&request) != FALSE;
  if (request.hProcess != nullptr) {
    launched.waited = WaitAnsweringMessages(request.hProcess, INFINITE) &&
                      GetExitCodeProcess(request.hProcess, &launched.exitCode) != FALSE;
    CloseHandle(request.hProcess);
  }
  return launched;
}

bool EndsWithSetupExitCode() {
  return FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_EXIT_CODE), "EXITCODE") != nullptr;
}
