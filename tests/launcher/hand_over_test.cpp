// Setup programs that do not end last, end to end: a bootstrapper that hands over to a second stage
// and ends at once, and a child that still holds a file of the extraction directory once the setup
// program has ended.
#include <windows.h>

#include <algorithm>
#include <string>

#include "commands.h"
#include "exit_codes.h"
#include "launcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Waits up to two minutes for `path` to be written, and reads it.
std::string AwaitText(const fs::path& path) {
  for (int tries = 0; tries < 1200 && !fs::exists(path); ++tries) Sleep(100);
  Sleep(100);  // written in one call, but give its writer time to close it
  const Bytes bytes = fs::exists(path) ? ReadBytes(path) : Bytes{};
  return std::string(bytes.begin(), bytes.end());
}

// Removes what a run left in `directory` once the programs still running there have ended.
void RemoveWhenLetGo(const fs::path& directory) {
  for (int tries = 0; tries < 600; ++tries) {
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path(), failed);
    if (fs::is_empty(directory)) return;
    Sleep(100);
  }
}

// The parameter: whether the second stage runs in the extraction directory, holding it as its
// current directory, rather than in the launcher's.
class HandOvers : public LauncherTest, public ::testing::WithParamInterface<bool> {
 protected:
  std::string Launcher(bool waitForTree) {
    const std::string launcher = Variant(StandardPackage());
    if (waitForTree) {
      EXPECT_EQ(RunQpack({"brand", "--quiet", "--wait", "tree", launcher}), 0);
    }
    return launcher;
  }
  std::map<std::string, std::string> Environment(const std::string& go) const {
    std::map<std::string, std::string> environment = {{"PROBE_HAND_OVER", result_.string()},
                                                      {"PROBE_HAND_OVER_GO", go}};
    if (GetParam()) environment["PROBE_HAND_OVER_IN_OWN_FOLDER"] = "yes";
    return environment;
  }
  fs::path result_ = area_.path() / "second-stage.txt";
};

// A launcher made to wait for the whole tree waits for the second stage, which reads its file, and
// then removes everything, the second stage's own file too. The second stage waits only for the
// setup program's end, so without that wait it would read after the launcher ended.
TEST_P(HandOvers, ALauncherWaitingForTheTreeOutlastsTheSecondStage) {
  const Run run = Start(Launcher(true), "launcher.exe /S", Environment(""));
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(run.probeRan);
  ASSERT_TRUE(fs::exists(result_)) << "the launcher ended before the second stage";
  EXPECT_EQ(AwaitText(result_), "read 16");
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// A plain launcher waits for the setup program alone, as always: it has ended, and removed what
// nobody holds, before the second stage (held back until then) looks for its file. In its own
// folder, the second stage holds that folder as its current directory: every other file still goes.
TEST_P(HandOvers, APlainLauncherEndsWithTheSetupProgram) {
  const std::string goName = "hand-over-go-" + std::to_string(GetCurrentProcessId());
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, goName.c_str());
  ASSERT_NE(go, nullptr);
  const Run run = Start(Launcher(false), "launcher.exe /S", Environment(goName));
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(run.probeRan);
  EXPECT_FALSE(fs::exists(result_));
  const std::vector<std::string> left = Leftovers(temp_);
  // Only what is held stays: the running second stage's program file, where the system keeps it,
  // and its folder.
  const bool onlyHeld = left.empty() || left == std::vector<std::string>{"dir []"} ||
                        left == std::vector<std::string>{"dir [setup.exe]"};
  EXPECT_TRUE(onlyHeld) << ::testing::PrintToString(left);
  SetEvent(go);
  EXPECT_EQ(AwaitText(result_), "missing");
  CloseHandle(go);
  RemoveWhenLetGo(temp_);
}

INSTANTIATE_TEST_SUITE_P(SecondStages, HandOvers, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InItsFolder" : "InTheLaunchersFolder"; });

// A child of the setup program holds a file, without letting it be deleted, until the removal has
// begun (the bundle's readme.txt is gone), and then lets go: the removal's retries take the rest.
TEST_F(LauncherTest, AFileLetGoWhileTheRemovalTriesAgainGoesToo) {
  const Run run = Start(Variant(StandardPackage()), "launcher.exe /S",
                        {{"PROBE_HOLD_FILE", "held.log"}, {"PROBE_HOLD_UNTIL_GONE", "readme.txt"}});
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(run.probeRan);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

}  // namespace
