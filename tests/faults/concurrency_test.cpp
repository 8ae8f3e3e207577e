// Eight launchers started at once in one temporary directory, each carrying its own bundle and
// writing its own probe record, for a few rounds: every run returns 1, every setup program saw
// exactly its own files, complete, and nothing is left afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "exit_codes.h"
#include "launcher_fixture.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr int LAUNCHERS = 8;
constexpr int ROUNDS = 3;

class Concurrency : public LauncherTest {
 protected:
  // The bundle of launcher `i`: a marker file of its own and data of its own size.
  std::vector<BundleFile> FilesOf(int i) const {
    return {{"whoami.txt", ToBytes("launcher " + std::to_string(i))},
            {"data-" + std::to_string(i) + ".bin", SampleData(50000 + 7000 * i, static_cast<std::uint32_t>(i))},
            {"common.dat", SampleData(30000, 99)},
            {"setup.exe", probe_}};
  }
};

TEST_F(Concurrency, EightLaunchersAtOnceEachSeeOnlyTheirOwnFiles) {
  std::vector<std::string> launchers;
  for (int i = 0; i < LAUNCHERS; ++i)
    launchers.push_back(Variant(PackageOf(FilesOf(i), 3), "launcher-" + std::to_string(i) + ".exe"));

  for (int round = 0; round < ROUNDS; ++round) {
    std::vector<std::unique_ptr<StartedProcess>> running;
    for (int i = 0; i < LAUNCHERS; ++i) {
      const std::string record = area_.Child("record-" + std::to_string(i) + ".txt");
      fs::remove(record);
      SpawnRequest request{launchers[i], "launcher.exe /S", temp_.string(), current_.string(),
                           {{"PROBE_RECORD", record}, {"PROBE_SLEEP_MS", "300"}}, false, {}};
      running.push_back(std::make_unique<StartedProcess>(request));
    }
    for (int i = 0; i < LAUNCHERS; ++i) {
      EXPECT_EQ(running[i]->Wait().exitCode, static_cast<unsigned long>(EXIT_OK)) << "round " << round << ", " << i;
      const std::string record = area_.Child("record-" + std::to_string(i) + ".txt");
      ASSERT_TRUE(fs::exists(record)) << "round " << round << ": setup program " << i << " did not run";
      EXPECT_EQ(SeenFiles(ReadProbeRecord(record)), ProbeFileLines(FilesOf(i))) << "round " << round << ", " << i;
    }
    EXPECT_TRUE(Leftovers(temp_).empty()) << "round " << round;
    EXPECT_TRUE(fs::is_empty(current_));
  }
}

}  // namespace
}  // namespace testing_support
