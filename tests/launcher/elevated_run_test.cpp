// The launcher elevated, end to end (Wine starts programs elevated): its temporary objects go into
// the system's own temporary directory, whatever the user's TMP says, and leave it as they found it,
// or with what a failed run leaves. The system's temporary directory is shared by every elevated
// run of the test suites, which therefore take turns with it.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <set>

#include "commands.h"
#include "exit_codes.h"
#include "launcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

fs::path SystemTemp() {
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  return fs::path(windows) / "Temp";
}

class ElevatedRuns : public LauncherTest {
 protected:
  ElevatedRuns() {
    for (const auto& entry : fs::directory_iterator(SystemTemp())) before_.insert(entry.path());
  }
  ~ElevatedRuns() override {
    for (const fs::path& made : Made()) {
      std::error_code ignored;
      fs::remove_all(made, ignored);
    }
  }

  Run StartElevated(const std::string& launcher, const std::string& commandLine,
                    std::map<std::string, std::string> environment = {}) const {
    environment["PROBE_RECORD"] = record_;
    SpawnRequest request{launcher, commandLine, temp_, current_.string(), environment, false, {}};
    request.elevated = true;
    Run run;
    run.exitCode = Spawn(request).exitCode;
    run.probeRan = fs::exists(record_);
    if (run.probeRan) run.record = ReadProbeRecord(record_);
    return run;
  }

  // What the runs made in the system's temporary directory and left there.
  std::vector<fs::path> Made() const {
    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(SystemTemp())) {
      if (before_.count(entry.path()) == 0) made.push_back(entry.path());
    }
    return made;
  }
  // The same as Leftovers lines.
  std::vector<std::string> LeftInSystemTemp() const {
    std::vector<std::string> lines;
    for (const fs::path& made : Made()) {
      if (fs::is_directory(made)) {
        std::string names;
        for (const auto& inner : ListFiles(made)) names += (names.empty() ? "" : " ") + inner.first;
        lines.push_back("dir [" + names + "]");
      } else {
        lines.push_back("file " + std::to_string(fs::file_size(made)));
      }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  std::set<fs::path> before_;
};

// TMP and TEMP name a folder of the user's: an elevated run does not use it.
TEST_F(ElevatedRuns, UnpackIntoTheSystemsTemporaryDirectoryWhateverTmpSays) {
  const Run run = StartElevated(Variant(StandardPackage()), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  ASSERT_TRUE(run.probeRan);
  const fs::path self = run.record.at("self").at(0);
  EXPECT_TRUE(fs::equivalent(self.parent_path().parent_path(), SystemTemp())) << self;
  EXPECT_EQ(SeenFiles(run.record), ProbeFileLines(StandardFiles()));
  EXPECT_TRUE(fs::is_empty(temp_));
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

TEST_F(ElevatedRuns, AFailedRunLeavesWhatItLeavesThere) {
  Bytes package = StandardPackage();
  package[13] = 0x55;  // the range coder's first byte must be zero
  const Run run = StartElevated(Variant(package), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC));
  EXPECT_EQ(LeftInSystemTemp(), (std::vector<std::string>{"dir []", "file 0"}));
  EXPECT_TRUE(fs::is_empty(temp_));
}

// What the setup program makes beside itself goes too, whatever its name's script.
TEST_F(ElevatedRuns, LeaveNothingOfWhatTheSetupProgramMade) {
  const Run run = StartElevated(Variant(StandardPackage()), "launcher.exe /S",
                                {{"PROBE_LEAVE_UNSPELLABLE_FILE", "1"}, {"PROBE_SUBDIR", "cache"}});
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(run.probeRan);
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

// The setup program hands over to a second stage and ends: an elevated launcher made to wait for
// the tree waits for the second stage, as an unelevated one does, and leaves nothing.
TEST_F(ElevatedRuns, WaitForTheWholeTreeWhenMadeForIt) {
  const std::string launcher = Variant(StandardPackage());
  ASSERT_EQ(RunQpack({"brand", "--quiet", "--wait", "tree", launcher}), 0);
  const std::string result = area_.Child("second-stage.txt");
  const Run run = StartElevated(launcher, "launcher.exe /S", {{"PROBE_HAND_OVER", result}});
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(run.probeRan);
  ASSERT_TRUE(fs::exists(result)) << "the launcher ended before the second stage";
  EXPECT_EQ(ReadBytes(result), ToBytes("read 16"));
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

// A child holds a file until the removal has begun: the removal's retries take it once let go,
// through the held directory, as in an unelevated run.
TEST_F(ElevatedRuns, TakeAFileLetGoWhileTheRemovalTriesAgain) {
  const Run run = StartElevated(Variant(StandardPackage()), "launcher.exe /S",
                                {{"PROBE_HOLD_FILE", "held.log"}, {"PROBE_HOLD_UNTIL_GONE", "readme.txt"}});
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(run.probeRan);
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

// Eight elevated launchers at once in the one system's temporary directory, each carrying its own
// bundle: every run returns 1, every setup program saw exactly its own files, nothing is left.
TEST_F(ElevatedRuns, EightAtOnceEachSeeOnlyTheirOwnFiles) {
  constexpr int LAUNCHERS = 8;
  std::vector<std::vector<BundleFile>> files;
  std::vector<std::unique_ptr<StartedProcess>> running;
  for (int i = 0; i < LAUNCHERS; ++i) {
    files.push_back({{"whoami.txt", ToBytes("launcher " + std::to_string(i))},
                     {"data-" + std::to_string(i) + ".bin", SampleData(50000 + 7000 * i, static_cast<std::uint32_t>(i))},
                     {"setup.exe", probe_}});
    const std::string launcher = Variant(PackageOf(files.back(), 2), "launcher-" + std::to_string(i) + ".exe");
    SpawnRequest request{launcher, "launcher.exe /S", temp_, current_.string(),
                         {{"PROBE_RECORD", area_.Child("record-" + std::to_string(i) + ".txt")}}, false, {}};
    request.elevated = true;
    running.push_back(std::make_unique<StartedProcess>(request));
  }
  for (int i = 0; i < LAUNCHERS; ++i) {
    EXPECT_EQ(running[i]->Wait().exitCode, static_cast<unsigned long>(EXIT_OK)) << i;
    const std::string record = area_.Child("record-" + std::to_string(i) + ".txt");
    ASSERT_TRUE(fs::exists(record)) << "setup program " << i << " did not run";
    EXPECT_EQ(SeenFiles(ReadProbeRecord(record)), ProbeFileLines(files[i])) << i;
  }
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

}  // namespace
