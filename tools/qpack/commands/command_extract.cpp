// extract: a launcher's (or package's, or bundle's) entries into a folder, with the launcher's code.
#include <cstdio>
#include <filesystem>

#include "arguments.h"
#include "commands.h"
#include "exit_codes.h"
#include "exit_status.h"
#include "extract_bundle.h"
#include "file_streams.h"
#include "folder_entries.h"
#include "input_file.h"
#include "messages.h"
#include "progress.h"
#include "scratch_directory.h"
#include "verification.h"

namespace {

// The fault in the bundle file that stopped extraction, or an empty string when the archive is
// sound (then the folder refused a file).
std::string BundleFault(const std::string& bundleFile, const CodePage& codePage) {
  InputFile bundle;
  // A read error and a file that does not read as a bundle archive get the same message, since
  // decoding already stopped.
  if (!ReadInput(bundleFile, bundle).empty() || bundle.kind != InputKind::Bundle) return "the package stream cannot be decoded";
  BundleListing listing;
  std::vector<PayloadProgram> programs;
  // Only the first finding marked as a fault counts; findings without the mark are passed over,
  // and the listing and programs Verify fills are not used here.
  for (const Finding& f : Verify(bundle, nullptr, codePage, listing, programs))
    if (f.fault) return f.message;
  return {};
}

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
  Arguments a;
  // Only --output and --codepage take a value; --quiet is a bare flag.
  if (std::string error = ParseArguments(args, {{"--output", "--codepage"}, {"--quiet"}}, a); !error.empty())
    return Fail(QPACK_USAGE, error);
  if (a.operands.size() != 1 || a.Value("--output").empty()) return Fail(QPACK_USAGE, "give --output FOLDER and one file");
  CodePage codePage;
  if (std::string error = ParseCodePage(a, codePage); !error.empty()) return Fail(QPACK_USAGE, error);
  InputFile input;
  if (std::string error = ReadInput(a.operands[0], input); !error.empty()) return Fail(QPACK_INPUT, error);
  // A file that reads but carries a resource fault is refused too, as an input fault.
  if (!input.resourceFault.empty()) return Fail(QPACK_INPUT, input.path + ": " + input.resourceFault);

  const std::string folder = a.Value("--output");
  std::error_code error;
  // A failure to create is not reported here; the is_directory check below decides, so an existing
  // folder is accepted, and the reason is added only when that check left an error set.
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error))
    return Fail(QPACK_OUTPUT, "cannot make the folder " + folder + (error ? ": " + error.message() : ""));

  // A bundle archive is extracted as it is; a package is unpacked as the launcher unpacks it, its
  // entries extracted while it is decoded, then published into the folder.
  ScratchDirectory scratch;
  // Starts as the input itself; for a package it is pointed at the decoded copy in scratch, so
  // BundleFault re-reads what was actually decoded.
  std::string bundleFile = input.path;
  FolderEntries entries(folder, codePage);
  // Zero-filled so it reads as an empty path when no launch entry is found, which FileOf turns
  // into an empty path shown as "(none)".
  char launchPath[PATH_BUFFER_SIZE] = {};
  int result = EXIT_OK;
  if (input.kind == InputKind::Bundle) {
    result = ExtractBundle(bundleFile.c_str(), entries, codePage, launchPath);
  } else {
    const std::string packageFile = PackageFileOf(input, scratch);
    if (packageFile.empty()) return Fail(QPACK_OUTPUT, "cannot write into " + scratch.path().string() + ": " + SystemReason());
    bundleFile = scratch.File("bundle.tmp");
    ProgressBar bar("decompressing", a.Has("--quiet"));
    result = UnpackPackageFile(packageFile.c_str(), bundleFile.c_str(), entries, codePage, launchPath, &bar);
    // The scratch bundle file could not be opened, so this returns before Publish and nothing is
    // published.
    if (result == EXIT_BUNDLE_OPEN) return Fail(QPACK_OUTPUT, "cannot write into " + scratch.path().string() + ": " + SystemReason());
  }
  // Publish runs even when extraction stopped, so the entries written before the stop reach the
  // folder, as the messages below say.
  if (!entries.Publish())
    return Fail(QPACK_OUTPUT, "cannot rename an entry's file into " + folder + ": " + SystemReason());
  if (result == EXIT_OK) {
    if (!a.Has("--quiet")) {
      const std::filesystem::path launch = entries.FileOf(launchPath);
      std::printf("%s: extracted; launch entry %s\n", ShownText(folder).c_str(),
                  launch.empty() ? "(none)" : ShownText(launch.u8string()).c_str());
    }
    return QPACK_OK;
  }
  // A name the code page cannot spell is blamed on the input, pointing at --codepage.
  if (!entries.Unspellable().empty())
    return Fail(QPACK_INPUT, input.path + ": extraction stopped: the name " + ShownText(entries.Unspellable()) +
                                 " is not text in code page " + std::to_string(codePage.Number()) +
                                 " (give the one it was packed with, --codepage N); the entries before it are in " + folder);
  // Otherwise the bundle is verified again: a fault there is an input fault; no fault leaves the
  // folder to blame.
  const std::string fault = BundleFault(bundleFile, codePage);
  if (!fault.empty()) return Fail(QPACK_INPUT, input.path + ": extraction stopped: " + fault + "; the entries before it are in " + folder);
  return Fail(QPACK_OUTPUT, "extraction stopped: an entry's file cannot be written in " + folder +
                                " (a path too long, a full disk, a folder of that name or no permission); the entries before it are there");
}
