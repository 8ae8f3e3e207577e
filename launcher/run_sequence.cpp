#include "run_sequence.h"

#include "exit_codes.h"
#include "held_bundle.h"
#include "launch.h"
#include "message_pump.h"
#include "opt_in.h"
#include "package_resource.h"
#include "run_objects.h"
#include "splash_window.h"
#include "stream_entry_files.h"
#include "system_code_page.h"
#include "unpack_pipeline.h"

namespace {

// Waits for a thread of the unpacking while the window's messages are answered, and answers them
// between the pieces of unpacking that run on the window's thread where no thread can be had.
class AnsweringWaiter : public ThreadWaiter {
 public:
  void WaitFor(Thread& thread) override { WaitAnsweringMessages(thread.Handle(), INFINITE); }
  void Meanwhile() override { AnswerWaitingMessages(); }
};

// Decodes the carried package into the bundle file while its entries are extracted into the
// extraction directory (when there is one), the package file deleted once decoded. Returns
// EXIT_OK, or EXIT_BUNDLE_MAGIC and EXIT_ENTRY_CREATE as the steps one after the other would.
int Unpack(const PackageResource& package, RunObjects& objects, bool extract, ThreadWaiter& waiter,
           char (&launchPath)[PATH_BUFFER_SIZE]) {
  ResourcePackageData data(package, objects);
  PackageHeader header;
  if (!data.ReadHeader(header)) {
    data.Release();
    return EXIT_BUNDLE_MAGIC;
  }
  HeldBundle bundle(objects.BundleFile());
  StreamEntryFiles files(objects.ExtractionDirectory());
  const SystemCodePage codePage;
  BundleExtractor extractor(files, codePage, launchPath);
  return UnpackPackage(header, data, bundle, extract ? &extractor : nullptr, waiter);
}

}  // namespace

int RunSequence(HINSTANCE instance, const char* commandLine, const SystemCalls& system) {
  HWND splash = commandLine[0] == '\0' ? CreateSplashWindow(instance) : nullptr;

  RunObjects objects(system);
  if (const int found = objects.FindTemporaryDirectory(); found != EXIT_OK) return found;
  const PackageResource package = FindPackageResource();
  AnsweringWaiter waiter;
  if (const int made = objects.MakePackageFile(package.bytes, package.length, waiter); made != EXIT_OK) return made;
  if (const int made = objects.MakeBundleFile(); made != EXIT_OK) return made;

  // The third name becomes the extraction directory before decoding, so that the entries are
  // written as the package is decoded; a directory that cannot be made ends the run only after the
  // decoding, as it would come after it, the bundle file written and the package file gone.
  const int directory = objects.MakeExtractionDirectory();
  char launchPath[PATH_BUFFER_SIZE] = {};
  const int unpacked = Unpack(package, objects, directory == EXIT_OK, waiter, launchPath);
  if (directory != EXIT_OK) return directory;
  if (unpacked != EXIT_OK) return unpacked;
  objects.DeleteBundleFile();

  // A bundle that designates none of its entries has nothing to start: its files go again and
  // the run fails, since the setup program never ran.
  if (launchPath[0] == '\0') {
    objects.RemoveExtractionDirectory();
    return EXIT_BUNDLE_MAGIC;
  }

  if (splash != nullptr) DestroyWindow(splash);
  const Launched launched = LaunchAndWait(system, objects, launchPath, commandLine,
                                         LaunchChoices{WaitsForProcessTree(), StartsInItsOwnFolder()});
  // The setup program may still run: its files stay, and the run does not pass for a success.
  if (launched.waitFailed) return EXIT_WAIT_FAILED;
  objects.RemoveExtractionDirectory();
  // The setup program never ran: the caller must not take the run for a success. A launcher made
  // for unattended deployment passes on what its setup program ended with.
  if (!launched.started) return EXIT_LAUNCH_FAILED;
  return launched.waited && EndsWithSetupExitCode() ? static_cast<int>(launched.exitCode) : EXIT_OK;
}
