#include "launch.h"

#include <shellapi.h>

#include <cstring>

#include "message_pump.h"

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

bool LaunchAndWait(const SystemCalls& system, const RunObjects& objects, const char* launchPath,
                   const char* commandLine) {
  if (!LeadsIntoExtractionDirectory(objects, launchPath)) return false;
  SHELLEXECUTEINFOA request;
  std::memset(&request, 0, sizeof request);
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS;
  request.lpFile = launchPath;
  request.lpParameters = commandLine;
  request.nShow = SW_SHOW;
  const bool started = system.Launch(&request) != FALSE;
  if (request.hProcess != nullptr) {
    WaitAnsweringMessages(request.hProcess, INFINITE);
    CloseHandle(request.hProcess);
  }
  return started;
}
