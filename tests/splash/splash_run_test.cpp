// The splash step inside a whole launcher run: only an empty command line makes the window, and
// the fade ends before the first temporary file exists.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "commands.h"
#include "launcher_fixture.h"
#include "package_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

struct SplashRunCase {
  std::string commandLine;
  bool window;
  double firstFileAfter;  // seconds from the start to the first temporary file, at least
};

void PrintTo(const SplashRunCase& c, std::ostream* out) { *out << '"' << c.commandLine << '"'; }

// The top-level windows of one process, and among them the splash window.
struct Windows {
  unsigned long processId;
  std::vector<HWND> found;
  HWND splash = nullptr;
};

BOOL CALLBACK FindWindowsOf(HWND window, LPARAM context) {
  auto* windows = reinterpret_cast<Windows*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != windows->processId) return TRUE;
  windows->found.push_back(window);
  char text[64] = {};
  GetWindowTextA(window, text, sizeof text);
  if (lstrcmpA(text, "Quorbel Liraset Install Wizard") == 0) windows->splash = window;
  return TRUE;
}

class SplashRuns : public LauncherTest, public ::testing::WithParamInterface<SplashRunCase> {};

TEST_P(SplashRuns, ShowTheWindowOnlyForAnEmptyCommandLine) {
  // A large entry keeps the launcher busy unpacking for a moment after the fade.
  std::vector<BundleFile> files = StandardFiles();
  files.push_back({"large.bin", SampleData(12u << 20, 9)});
  const Bytes package = PackageOf(files, 3);

  bool windowSeen = false;
  double firstFile = -1;
  const Clock::time_point start = Clock::now();
  SpawnRequest request{Variant(package), GetParam().commandLine, temp_.string(), current_.string(),
                       {{"PROBE_RECORD", record_}}, false, {}};
  request.whileRunning = [&](unsigned long processId) {
    // Only the launcher's own windows count: other tests may show a splash window meanwhile.
    Windows windows{processId, {}};
    EnumWindows(FindWindowsOf, reinterpret_cast<LPARAM>(&windows));
    windowSeen = windowSeen || windows.splash != nullptr;
    if (firstFile < 0 && !fs::is_empty(temp_)) {
      firstFile = std::chrono::duration<double>(Clock::now() - start).count();
    }
  };
  EXPECT_EQ(Spawn(request).exitCode, 1ul);
  EXPECT_EQ(windowSeen, GetParam().window);
  EXPECT_GE(firstFile, GetParam().firstFileAfter);
}

// A launcher that takes a while to unpack, made by make_large_launcher.sh beside the test programs.
std::string LargeLauncher() { return (fs::path(BinaryDirectory()).parent_path() / "large-launcher.exe").string(); }


// While a launcher shows its splash window, it answers what other programs send its windows: every
// top-level window of its process, sent WM_NULL as a program that broadcasts a setting change sends
// it (SendMessageTimeout, SMTO_BLOCK, one second), answers in time, from the first temporary file to
// the window's end, its destruction included (which under Wine waited two seconds for a window
// manager while the window was an activated one).
TEST_F(LauncherTest, TheSplashAnswersMessagesWhileTheLauncherUnpacks) {
  ASSERT_TRUE(fs::exists(LargeLauncher())) << "made by make_large_launcher.sh";
  // A core kept busy meanwhile, as another program would.
  std::atomic<bool> loading{true};
  std::thread load([&] {
    for (volatile unsigned spin = 0; loading; spin = spin + 1) {
    }
  });
  int sends = 0;
  int timeouts = 0;
  bool barSeen = false;
  Clock::time_point lastSend;
  SpawnRequest request{LargeLauncher(), "launcher.exe", temp_.string(), current_.string(), {{"PROBE_RECORD", record_}},
                       false, {}};
  request.whileRunning = [&](unsigned long processId) {
    if (Clock::now() - lastSend < std::chrono::milliseconds(200)) return;
    Windows windows{processId, {}};
    EnumWindows(FindWindowsOf, reinterpret_cast<LPARAM>(&windows));
    if (windows.splash == nullptr || fs::is_empty(temp_)) return;
    barSeen = barSeen || FindWindowExA(windows.splash, nullptr, PROGRESS_CLASSA, nullptr) != nullptr;
    for (HWND window : windows.found) {
      DWORD_PTR result = 0;
      ++sends;
      // A window gone meanwhile is no timeout: its send fails at once with another error.
      SetLastError(ERROR_SUCCESS);
      if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result) == 0 && GetLastError() == ERROR_TIMEOUT)
        ++timeouts;
    }
    lastSend = Clock::now();
  };
  EXPECT_EQ(Spawn(request).exitCode, 1ul);
  loading = false;
  load.join();
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  EXPECT_GT(sends, 0) << "the launcher showed no window";
  EXPECT_EQ(timeouts, 0) << "of " << sends << " messages sent";
  EXPECT_FALSE(barSeen) << "a launcher made without --progress shows its picture alone";
}

// A launcher made with --progress bar shows how far it has unpacked in the standard progress
// control, which another program (a screen reader) finds in the splash window and reads: while 200
// MB unpack, its position rises through many values of its range and never falls. The reader asks
// as fast as the launcher answers. (The last position is shown moments before the window goes, too
// briefly for another process to be sure to see it: ProgressBars.ShowTheLastPositionTheWritersThreadReported
// shows that the control ends at the end of its range.)
TEST_F(LauncherTest, TheProgressBarRisesWhileTheLauncherUnpacks) {
  ASSERT_TRUE(fs::exists(LargeLauncher())) << "made by make_large_launcher.sh";
  const std::string launcher = (current_ / "progress.exe").string();
  ASSERT_EQ(RunQpack({"brand", "--quiet", "--progress", "bar", "--output", launcher, LargeLauncher()}), 0);
  std::vector<int> positions;
  int low = -1;
  int high = -1;
  SpawnRequest request{launcher, "launcher.exe", temp_.string(), current_.string(), {{"PROBE_RECORD", record_}},
                       false, {}};
  request.whileRunning = [&](unsigned long processId) {
    Windows windows{processId, {}};
    EnumWindows(FindWindowsOf, reinterpret_cast<LPARAM>(&windows));
    if (windows.splash == nullptr) return;
    HWND bar = FindWindowExA(windows.splash, nullptr, PROGRESS_CLASSA, nullptr);
    if (bar == nullptr) return;
    for (;;) {
      DWORD_PTR position = 0;
      DWORD_PTR rangeLow = 0;
      DWORD_PTR rangeHigh = 0;
      if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_BLOCK, 5000, &position) == 0 ||
          SendMessageTimeoutA(bar, PBM_GETRANGE, TRUE, 0, SMTO_BLOCK, 5000, &rangeLow) == 0 ||
          SendMessageTimeoutA(bar, PBM_GETRANGE, FALSE, 0, SMTO_BLOCK, 5000, &rangeHigh) == 0)
        return;  // the window went
      low = static_cast<int>(rangeLow);
      high = static_cast<int>(rangeHigh);
      if (positions.empty() || positions.back() != static_cast<int>(position))
        positions.push_back(static_cast<int>(position));
    }
  };
  EXPECT_EQ(Spawn(request).exitCode, 1ul);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  ASSERT_FALSE(positions.empty()) << "no progress control in the splash window";
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1000);
  EXPECT_GE(std::set<int>(positions.begin(), positions.end()).size(), 5u);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SplashRuns,
                         ::testing::Values(SplashRunCase{"launcher.exe", true, 1.0},
                                           SplashRunCase{"launcher.exe /S", false, 0.0}));

}  // namespace
