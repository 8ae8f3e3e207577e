#include "run_sequence.h"

#include <shellapi.h>

#include <cstring>

#include "decode_package.h"
#include "exit_codes.h"
#include "extract_bundle.h"
#include "held_handle.h"
#include "package_file.h"
#include "paths.h"
#include "protected_descriptor.h"
#include "protected_objects.h"
#include "remove_tree.h"
#include "splash_window.h"
#include "temp_names.h"
#include "temp_path.h"

namespace {

// Starts the launch entry with the shell's default verb, shown normally, in the launcher's own
// current directory, and waits for the process it reports, without a time limit. False when the
// shell could not start it; a start that hands the file to a process already running gives no
// process to wait for and counts as started.
bool LaunchAndWait(const SystemCalls& system, const char* launchPath, const char* commandLine) {
  SHELLEXECUTEINFOA request;
  std::memset(&request, 0, sizeof request);
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_NOCLOSEPROCESS;
  request.lpFile = launchPath;
  request.lpParameters = commandLine;
  request.nShow = SW_SHOW;
  const bool started = system.Launch(&request) != FALSE;
  if (request.hProcess != nullptr) {
    WaitForSingleObject(request.hProcess, INFINITE);
    CloseHandle(request.hProcess);
  }
  return started;
}

// Turns a third temporary name into the extraction directory. The directory must be ours: a name
// that cannot become a new directory (another launcher in the same temporary directory took it
// between its deletion and the directory's creation, someone made it a directory first, or the disk
// refuses) is left alone, and a fresh name is tried. With `security` (an elevated run) the directory
// is made under it and held open in `held`. Returns EXIT_OK or the code to end with.
int MakeExtractionDirectory(const SystemCalls& system, const char* tempDirectory, SECURITY_ATTRIBUTES* security,
                            char (&directory)[PATH_BUFFER_SIZE], HeldHandle& held) {
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
    std::memset(directory, 0, PATH_BUFFER_SIZE);
    if (system.TempFileName(tempDirectory, TEMP_PREFIX, 0, directory) == 0) return EXIT_NO_TEMP_NAME;
    DeleteFileA(directory);
    if (system.MakeDirectory(directory, security) && (security == nullptr || HoldDirectory(system, directory, held))) {
      return EXIT_OK;
    }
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

  char tempDirectory[PATH_BUFFER_SIZE];
  if (!GetAnsiTempPath(system, tempDirectory)) return EXIT_NO_TEMP_PATH;

  // An elevated run makes its temporary objects under a descriptor that unelevated processes of
  // the same user cannot pass, and holds each open while it relies on it: otherwise they could
  // change the package or the bundle, or plant a DLL beside the setup program, and so run code
  // elevated. Without that descriptor the user's temporary directory is no place for the run.
  ProtectedDescriptor descriptor;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (system.ProcessIsElevated()) {
    if (!descriptor.BuildForProcessOwner()) return EXIT_NO_TEMP_PATH;
    security = descriptor.Attributes();
  }

  char packageFile[PATH_BUFFER_SIZE] = {};
  if (system.TempFileName(tempDirectory, TEMP_PREFIX, 0, packageFile) == 0) return EXIT_NO_TEMP_NAME;
  HeldHandle heldPackage;
  if (!WritePackageFile(system, tempDirectory, packageFile, security, heldPackage)) return EXIT_PACKAGE_WRITE;

  char bundleFile[PATH_BUFFER_SIZE] = {};
  if (system.TempFileName(tempDirectory, TEMP_PREFIX, 0, bundleFile) == 0) return EXIT_NO_TEMP_NAME;
  HeldHandle heldBundle;
  if (security != nullptr) {
    // Held for reading only, so that the decoder can write it and the extractor read it.
    heldBundle.Reset(RemakeProtectedFile(system, tempDirectory, bundleFile, security, GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (heldBundle.Get() == INVALID_HANDLE_VALUE) return EXIT_BUNDLE_OPEN;
  }
  DecodePackage(packageFile, bundleFile);
  heldPackage.Close();
  DeleteFileA(packageFile);

  char extractionDirectory[PATH_BUFFER_SIZE];
  HeldHandle heldDirectory;
  const int made = MakeExtractionDirectory(system, tempDirectory, security, extractionDirectory, heldDirectory);
  if (made != EXIT_OK) return made;

  char launchPath[PATH_BUFFER_SIZE] = {};
  const int extracted = ExtractBundle(bundleFile, extractionDirectory, launchPath);
  if (extracted != EXIT_OK) return extracted;
  heldBundle.Close();
  DeleteFileA(bundleFile);

  // A bundle that designates none of its entries has nothing to start: its files go again and
  // the run fails, since the setup program never ran.
  if (launchPath[0] == '\0') {
    heldDirectory.Close();
    RemoveTree(extractionDirectory);
    return EXIT_BUNDLE_MAGIC;
  }

  if (splash != nullptr) DestroyWindow(splash);
  const bool launched = LaunchAndWait(system, launchPath, commandLine);
  heldDirectory.Close();

  CutAtLastBackslash(launchPath);
  char cleanupDirectory[PATH_BUFFER_SIZE] = {};
  std::memcpy(cleanupDirectory, launchPath, PATH_BUFFER_SIZE);
  RemoveTree(cleanupDirectory);
  RemoveTree(cleanupDirectory);
  // The setup program never ran: the caller must not take the run for a success.
  return launched ? EXIT_OK : EXIT_LAUNCH_FAILED;
}
