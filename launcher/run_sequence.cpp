#include "run_sequence.h"

#include "exit_codes.h"
#include "failure_message.h"
#include "held_bundle.h"
#include "launch.h"
#include "message_pump.h"
#include "opt_in.h"
#include "package_resource.h"
#include "progress_bar.h"
#include "run_objects.h"
#include "splash_window.h"
#include "stream_entry_files.h"
#include "system_code_page.h"
#include "unpack_pipeline.h"
#include "unpack_progress.h"

namespace {

// A volume with less room than this is full: the largest write of the bundle file or an entry is a
// decoded chunk of 1 MiB, so a write that failed for room leaves less than that.
constexpr ULONGLONG FILLED_UP_BELOW = ULONGLONG{2} << 20;

// Waits for a thread of the unpacking while the window's messages are answered, and answers them
// between the pieces of unpacking that run on the window's thread where no thread can be had.
class AnsweringWaiter : public ThreadWaiter {
 public:
  void WaitFor(Thread& thread) override { WaitAnsweringMessages(thread.Handle(), INFINITE); }
  void Meanwhile() override { AnswerWaitingMessages(); }
};

// Decodes the carried package into the bundle file while its entries are extracted into the
// extraction directory (when there is one), the package file deleted once decoded. Returns
// EXIT_OK, or EXIT_PACKAGE_DAMAGED, EXIT_BUNDLE_MAGIC and EXIT_ENTRY_CREATE as the steps one after
// the other would.
// `progress`, when given, hears of every chunk of the bundle written.
int Unpack(const PackageResource& package, RunObjects& objects, FrameDecoder zstd, bool extract, ThreadWaiter& waiter,
           DecodeProgress* progress, char (&launchPath)[PATH_BUFFER_SIZE]) {
  ResourcePackageData data(package, objects);
  PackageHeader header;
  if (!data.ReadHeader(header)) {
    data.Release();
    return EXIT_PACKAGE_DAMAGED;
  }
  HeldBundle bundle(objects.BundleFile());
  StreamEntryFiles files(objects.ExtractionDirectory());
  const SystemCodePage codePage;
  BundleExtractor extractor(files, codePage, launchPath);
  // Only a launcher made for a sliced package decodes one, and only the Zstandard launcher a
  // Zstandard package.
  const SliceDecoding slices = MachineSliceDecoding();
  return UnpackPackage(header, data, bundle, extract ? &extractor : nullptr, waiter, progress,
                       PackageReaders{DecodesSlicesSideBySide() ? &slices : nullptr, zstd});
}

// The most the run needs on the temporary directory's volume: the package file, the bundle file and
// the entries extracted beside it, which together are no larger than the bundle archive. 0 where
// the package's header does not tell (a damaged package then fails as such).
ULONGLONG SpaceNeeded(const PackageResource& package, RunObjects& objects) {
  PackageHeader header;
  if (!ResourcePackageData(package, objects).ReadHeader(header) || header.uncompressedSize > UINT32_MAX) return 0;
  return package.length + 2 * header.uncompressedSize;
}

// Everything before the launch: the temporary directory found and cleared of what dead runs left
// (and, with `checkRoom`, its volume's room), the package written and unpacked into the extraction
// directory, the bundle file deleted, the launch entry's path in `launchPath`. Returns EXIT_OK or the exit code of the failure; `failure`
// hears of a volume without room, found before anything is written or filled up while unpacking.
int PrepareSetupProgram(RunObjects& objects, FrameDecoder zstd, HWND bar, bool checkRoom,
                        char (&launchPath)[PATH_BUFFER_SIZE], RunFailure& failure) {
  if (const int found = objects.FindTemporaryDirectory(); found != EXIT_OK) return found;
  // What dead runs left goes first: it may be the room this run needs.
  objects.ClearDeadRuns();
  const PackageResource package = FindPackageResource();
  // Told at once, before anything is written, rather than half-way.
  const ULONGLONG needed = checkRoom ? SpaceNeeded(package, objects) : 0;
  if (needed != 0 && !objects.HasRoomFor(needed, failure.volumeRoot)) {
    failure.spaceNeeded = needed;
    return EXIT_PACKAGE_WRITE;
  }
  AnsweringWaiter waiter;
  if (const int made = objects.MakePackageFile(package.bytes, package.length, waiter); made != EXIT_OK) return made;
  if (const int made = objects.MakeBundleFile(); made != EXIT_OK) return made;

  // The third name becomes the extraction directory before decoding, so that the entries are
  // written as the package is decoded; a directory that cannot be made ends the run only after the
  // decoding, as it would come after it, the bundle file written and the package file gone.
  const int directory = objects.MakeExtractionDirectory();
  UnpackProgress progress(bar);
  const int unpacked =
      Unpack(package, objects, zstd, directory == EXIT_OK, waiter, bar != nullptr ? &progress : nullptr, launchPath);
  if (bar != nullptr) progress.Settle();
  if (directory != EXIT_OK) return directory;
  // A write that failed on a volume the run has filled up is told as such, with the room the run
  // needs, not as damage or a file that could not be made: what the run wrote still fills it.
  if ((unpacked == EXIT_PACKAGE_DAMAGED || unpacked == EXIT_ENTRY_CREATE) &&
      !objects.HasRoomFor(FILLED_UP_BELOW, failure.volumeRoot)) {
    failure.spaceNeeded = SpaceNeeded(package, objects);
    return EXIT_DISK_FULL;
  }
  if (unpacked != EXIT_OK) return unpacked;
  objects.DeleteBundleFile();

  // A bundle that designates none of its entries has nothing to start: its files go again and
  // the run fails, since the setup program never ran.
  if (launchPath[0] == '\0') {
    objects.RemoveExtractionDirectory();
    return EXIT_BUNDLE_MAGIC;
  }
  return EXIT_OK;
}

}  // namespace

int RunSequence(HINSTANCE instance, const wchar_t* commandLine, const SystemCalls& system, FrameDecoder zstd) {
  HWND splash = commandLine[0] == L'\0' ? CreateSplashWindow(instance) : nullptr;
  // Only a launcher made for them shows how far it has unpacked and tells a person why it failed,
  // and only when it shows its splash: a run with a command line is unattended.
  HWND bar = splash != nullptr && ShowsProgress() ? AddProgressBar(splash) : nullptr;
  const bool tells = splash != nullptr && TellsFailures();

  RunObjects objects(system);
  char launchPath[PATH_BUFFER_SIZE] = {};
  RunFailure failure;
  failure.exitCode = PrepareSetupProgram(objects, zstd, bar, tells, launchPath, failure);
  if (splash != nullptr && (failure.exitCode == EXIT_OK || tells)) DestroyWindow(splash);
  if (failure.exitCode == EXIT_OK) {
    const Launched launched = LaunchAndWait(system, objects, launchPath, commandLine,
                                           LaunchChoices{WaitsForProcessTree(), StartsInItsOwnFolder()});
    // The setup program may still run: its files stay, and the run does not pass for a success.
    if (launched.waitFailed) return EXIT_WAIT_FAILED;
    objects.RemoveExtractionDirectory();
    // A launcher made for unattended deployment passes on what its setup program ended with.
    if (launched.started) return launched.waited && EndsWithSetupExitCode() ? static_cast<int>(launched.exitCode) : EXIT_OK;
    // The setup program never ran: the caller must not take the run for a success.
    failure.exitCode = EXIT_LAUNCH_FAILED;
  } else {
    // A failed run leaves nothing: what it extracted goes, and its files go with their handles.
    objects.RemoveExtractionDirectory();
  }
  if (tells) TellFailure(failure);
  return failure.exitCode;
}
