#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bundle_writer.h"
#include "process_support.h"
#include "temp_dir.h"

namespace testing_support {

// What a launcher run left in its temporary directory: one line per object, "file <size>" or
// "dir [names...]", sorted, since the temporary names themselves are the system's choice.
std::vector<std::string> Leftovers(const std::filesystem::path& directory);

// A test area with a temporary directory and a current directory for the launcher, a record file
// for the probe, and the bundle that tests start from: five entries, the fourth the probe.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest();

  std::vector<BundleFile> StandardFiles() const;
  Bytes PackageOf(const std::vector<BundleFile>& files, std::int32_t launchIndex) const;
  Bytes StandardPackage() const { return PackageOf(StandardFiles(), 3); }

  // A copy of the launcher carrying `package`, at `name` in the test area.
  std::string Variant(const Bytes& package, const std::string& name = "launcher.exe") const;
  // The launcher qpack makes of `package` written to a file (create --package), at `name` in the
  // test area, bound into `base`, a launcher beside the test program (with the resources qpack adds
  // for the package).
  std::string BoundByQpack(const Bytes& package, const std::string& name, const std::string& base) const;

  struct Run {
    unsigned long exitCode = 0;
    double seconds = 0;
    bool probeRan = false;
    int dialogsAnswered = 0;  // with dismissDialogs
    ProbeRecord record;
  };
  Run Start(const std::string& launcher, const std::string& commandLine,
            std::map<std::string, std::string> environment = {}, const std::filesystem::path& tempDirectory = {},
            bool dismissDialogs = false) const;

  // Starts `request` with the probe's record file, and reads what the probe recorded.
  Run StartRequest(SpawnRequest request) const;
  // The "file" lines the probe records for a directory holding exactly `files`, sorted.
  static std::vector<std::string> ProbeFileLines(const std::vector<BundleFile>& files);
  // The "file" lines of a record, sorted.
  static std::vector<std::string> SeenFiles(const ProbeRecord& record);

  // The parameters the probe was given: its command line after its own name, in UTF-8.
  static std::string ProbeParameters(const ProbeRecord& record);

  // Starts every one of `launchers` at once with /S in the same temporary directory, elevated or
  // not, and checks that each ends with 0 and that its setup program saw exactly `files` of it.
  void ExpectEachAtOnceSeesItsOwnFiles(const std::vector<std::string>& launchers,
                                       const std::vector<std::vector<BundleFile>>& files, bool elevated) const;

  TempDir area_;
  std::filesystem::path temp_ = area_.path() / "tmp";
  std::filesystem::path current_ = area_.path() / "cwd";
  std::string record_ = area_.Child("record.txt");
  Bytes probe_;
};

}  // namespace testing_support
