#include "run_sequence.h"

#include <cstring>

#include "decode_package.h"
#include "exit_codes.h"
#include "extract_bundle.h"
#include "package_file.h"
#include "paths.h"
#include "remove_tree.h"
#include "splash_window.h"

namespace {

constexpr char TEMP_PREFIX[] = "vek";
// Fresh names tried for the extraction directory before the run gives up on making one.
constexpr int EXTRACTION_DIRECTORY_ATTEMPTS = 10;

// Starts the launch entry with the shell's default verb, shown normally, in the launcher's own
// current directory, and waits for the process it reports, without a time limit.
void LaunchAndWait(const char* launchPath, const char* commandLine) {
  SHELLEXECUTEINFOA request;
  std::memset(&request, 0, sizeof request);
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS;
  request.lpFile = launchPath;
  request.lpParameters = commandLine;
  request.nShow = SW_SHOW;
  ShellExecuteExA(&request);
  if (request.hProcess != nullptr) {
    WaitForSingleObject(request.hProcess, INFINITE);
    CloseHandle(request.hProcess);
  }
}

// Turns a third temporary name into the extraction directory. The directory must be ours: a name
// that cannot become a new directory (another launcher in the same temporary directory took it
// between its deletion and the directory's creation, someone made it a directory first, or the disk
// refuses) is left alone, and a fresh name is tried. Returns EXIT_OK or the code to end with.
int MakeExtractionDirectory(const SystemCalls& system, const char* tempDirectory,
                            char (&directory)[PATH_BUFFER_SIZE]) {
  for (int attempt = 0; attempt < EXTRACTION_DIRECTORY_ATTEMPTS; ++attempt) {
    std::memset(directory, 0, PATH_BUFFER_SIZE);
    if (system.getTempFileName(tempDirectory, TEMP_PREFIX, 0, directory) == 0) return EXIT_NO_TEMP_NAME;
    DeleteFileA(directory);
    if (CreateDirectoryA(directory, nullptr)) return EXIT_OK;
  }
  return EXIT_ENTRY_CREATE;
}

// The launch path cut, in place, at its last backslash: what remains is the extraction directory.
void CutAtLastBackslash(char (&path)[PATH_BUFFER_SIZE]) {
  for (std::size_t i = std::strlen(path); i-- > 0;) {
    const bool backslash = path[i] == '\\';
    path[i] = '\0';
    if (backslash) break;
  }
}

}  // namespace

int RunSequence(HINSTANCE instance, const char* commandLine, const SystemCalls& system) {
  HWND splash = commandLine[0] == '\0' ? CreateSplashWindow(instance) : nullptr;

  char tempDirectory[PATH_BUFFER_SIZE] = {};
  // A result of the buffer's size or more is the length a longer path would need: the buffer holds
  // no path then, and temporary names made from it would land in the current directory.
  const DWORD tempLength = system.getTempPath(PATH_BUFFER_SIZE, tempDirectory);
  if (tempLength == 0 || tempLength >= PATH_BUFFER_SIZE) return EXIT_NO_TEMP_PATH;

  char packageFile[PATH_BUFFER_SIZE] = {};
  if (system.getTempFileName(tempDirectory, TEMP_PREFIX, 0, packageFile) == 0) return EXIT_NO_TEMP_NAME;
  if (!WritePackageFile(packageFile)) return EXIT_PACKAGE_WRITE;

  char bundleFile[PATH_BUFFER_SIZE] = {};
  if (system.getTempFileName(tempDirectory, TEMP_PREFIX, 0, bundleFile) == 0) return EXIT_NO_TEMP_NAME;
  DecodePackage(packageFile, bundleFile);
  DeleteFileA(packageFile);

  char extractionDirectory[PATH_BUFFER_SIZE];
  const int made = MakeExtractionDirectory(system, tempDirectory, extractionDirectory);
  if (made != EXIT_OK) return made;

  char launchPath[PATH_BUFFER_SIZE] = {};
  const int extracted = ExtractBundle(bundleFile, extractionDirectory, launchPath);
  if (extracted != EXIT_OK) return extracted;
  DeleteFileA(bundleFile);

  // A bundle that designates none of its entries has nothing to start: its files go again and
  // the run fails, since the setup program never ran.
  if (launchPath[0] == '\0') {
    RemoveTree(extractionDirectory);
    return EXIT_BUNDLE_MAGIC;
  }

  if (splash != nullptr) DestroyWindow(splash);
  LaunchAndWait(launchPath, commandLine);

  CutAtLastBackslash(launchPath);
  char cleanupDirectory[PATH_BUFFER_SIZE] = {};
  std::memcpy(cleanupDirectory, launchPath, PATH_BUFFER_SIZE);
  RemoveTree(cleanupDirectory);
  RemoveTree(cleanupDirectory);
  return EXIT_OK;
}
