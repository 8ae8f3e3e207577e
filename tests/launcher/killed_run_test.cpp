// Runs that end any other way than their own (killed from the task manager or by a deployment
// tool's time-out, crashed, cut off by a power loss): at once they leave no package or bundle file,
// and after the next run in the same temporary directory nothing of them is left. The launcher end
// to end, unelevated: Wine tells every file owned by the user who runs it, so an elevated run, which
// takes only what Administrators own for its own, removes nothing here (its rules are shown through
// the system calls).
#include <windows.h>

#include <tlhelp32.h>

#include <cwctype>
#include <functional>

#include "exit_codes.h"
#include "launcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr ULONGLONG MINUTE_100NS = ULONGLONG{60} * 10000000;

std::wstring Lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Waits until no process runs a program from under `directory`: the setup program of a killed run,
// and what it started in turn.
void AwaitProgramsFrom(const fs::path& directory) {
  const std::wstring prefix = Lowered(directory.wstring() + L"\\");
  for (;;) {
    std::vector<HANDLE> running;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
      if (process == nullptr) continue;
      wchar_t image[MAX_PATH * 2] = {};
      DWORD size = MAX_PATH * 2;
      if (QueryFullProcessImageNameW(process, 0, image, &size) && Lowered(image).rfind(prefix, 0) == 0)
        running.push_back(process);
      else
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    if (running.empty()) return;
    for (HANDLE process : running) {
      WaitForSingleObject(process, 120000);
      CloseHandle(process);
    }
  }
}

// Sets the last-write time of everything directly in `directory` back by eleven minutes: as a dead
// run's objects stand when the next run comes.
void AgeEntries(const fs::path& directory) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG then = ((ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime) - 11 * MINUTE_100NS;
  const FILETIME written{static_cast<DWORD>(then), static_cast<DWORD>(then >> 32)};
  for (const auto& entry : fs::directory_iterator(directory)) {
    HANDLE object = CreateFileW(entry.path().wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(object, INVALID_HANDLE_VALUE) << entry.path();
    EXPECT_TRUE(SetFileTime(object, nullptr, nullptr, &written)) << entry.path();
    CloseHandle(object);
  }
}

// The files directly in `directory` that hold bytes.
int FilesHoldingBytes(const fs::path& directory) {
  int holding = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::error_code gone;
    const std::uintmax_t size = entry.is_regular_file() ? fs::file_size(entry.path(), gone) : 0;
    if (!gone && size > 0) ++holding;
  }
  return holding;
}

// Whether an extraction directory in `directory` holds the file `name` (any file when empty).
bool ExtractionHolds(const fs::path& directory, const std::string& name) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::error_code gone;
    if (!entry.is_directory()) continue;
    if (name.empty() ? !fs::is_empty(entry.path(), gone) && !gone : fs::exists(entry.path() / name, gone)) return true;
  }
  return false;
}

// Every byte under `directory`, and every entry counted as one.
std::uintmax_t BytesAndEntries(const fs::path& directory) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    std::error_code gone;
    const std::uintmax_t size = entry.is_regular_file() ? fs::file_size(entry.path(), gone) : 0;
    total += 1 + (gone ? 0 : size);
  }
  return total;
}

// Where a run is killed: what its setup program is asked to do, and what tells, seen from outside
// about every 20 ms, that the run has reached the step.
struct KillCase {
  std::string what;
  std::map<std::string, std::string> probe;
  std::function<bool(const fs::path& temp, const std::string& record)> reached;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.what; }

class KilledRuns : public LauncherTest, public ::testing::WithParamInterface<KillCase> {};

// Killed at the step, the run leaves no file holding bytes (the package and bundle files go with
// the process's last handle); what it leaves (its extraction directory, an empty name the system
// made for it) goes with the next run of a launcher in the same temporary directory once it is old
// enough, and that run starts its own setup program as ever.
TEST_P(KilledRuns, LeaveNothingAfterTheNextRun) {
  const KillCase& c = GetParam();
  const std::string event = "killed-run-" + std::to_string(GetCurrentProcessId());
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
  std::vector<BundleFile> files = StandardFiles();
  files.push_back({"payload.bin", SampleData(std::size_t{40} << 20, 7)});
  SpawnRequest request{Variant(PackageOf(files, 3)), "launcher.exe /S", temp_, current_.string(),
                       {{"PROBE_RECORD", record_}}, false, {}};
  for (const auto& [name, value] : c.probe) request.environment[name] = value == "EVENT" ? event : value;
  bool killed = false;
  request.whileRunning = [&](unsigned long processId) {
    if (killed || !c.reached(temp_, record_)) return;
    killed = Kill(processId);
  };
  const SpawnResult result = Spawn(request);
  ASSERT_TRUE(killed) << "the run ended before it reached the step";
  EXPECT_EQ(result.exitCode, KILLED_EXIT_CODE);
  EXPECT_EQ(FilesHoldingBytes(temp_), 0);

  SetEvent(go);
  AwaitProgramsFrom(temp_);
  CloseHandle(go);
  AgeEntries(temp_);
  fs::remove(record_);
  const Run next = Start(Variant(StandardPackage(), "next.exe"), "next.exe /S");
  EXPECT_EQ(next.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(next.probeRan);
  EXPECT_EQ(BytesAndEntries(temp_), 0u) << ::testing::PrintToString(Leftovers(temp_));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledRuns,
    ::testing::Values(
        // The package file holds bytes: written, or being written.
        KillCase{"PackageWritten", {}, [](const fs::path& temp, const std::string&) { return FilesHoldingBytes(temp) >= 1; }},
        // Both files hold bytes: every name is made, and the bundle is being decoded.
        KillCase{"Decoding", {}, [](const fs::path& temp, const std::string&) { return FilesHoldingBytes(temp) >= 2; }},
        KillCase{"Extracting", {}, [](const fs::path& temp, const std::string&) { return ExtractionHolds(temp, ""); }},
        // The setup program has started and waits for the test: the run waits for it.
        KillCase{"WaitingForTheSetupProgram",
                 {{"PROBE_LEAVE_FILE", "started.txt"}, {"PROBE_WAIT_FOR", "EVENT"}},
                 [](const fs::path& temp, const std::string&) { return ExtractionHolds(temp, "started.txt"); }},
        // The setup program has ended, and a child of it holds a file: the run's removal waits.
        KillCase{"Removing",
                 {{"PROBE_HOLD_FILE", "held.log"}, {"PROBE_HOLD_UNTIL", "EVENT"}},
                 [](const fs::path&, const std::string& record) { return fs::exists(record); }}),
    [](const auto& info) { return info.param.what; });

// A run of another launcher that is still going, its setup program waiting however long, loses
// nothing to a run that looks for dead ones: it holds its extraction directory.
TEST_F(LauncherTest, ALiveRunLosesNothingToAnotherRunsCleanUp) {
  const std::string event = "live-run-" + std::to_string(GetCurrentProcessId());
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
  SpawnRequest request{Variant(StandardPackage()), "launcher.exe /S", temp_, current_.string(),
                       {{"PROBE_RECORD", area_.Child("live.txt")}, {"PROBE_LEAVE_FILE", "started.txt"},
                        {"PROBE_WAIT_FOR", event}},
                       false, {}};
  StartedProcess live(request);
  for (int polls = 0; polls < 6000 && !ExtractionHolds(temp_, "started.txt"); ++polls) Sleep(20);
  if (!ExtractionHolds(temp_, "started.txt")) SetEvent(go);
  ASSERT_TRUE(ExtractionHolds(temp_, "started.txt")) << "the setup program did not start";
  AgeEntries(temp_);
  const std::vector<std::string> before = Leftovers(temp_);

  const Run next = Start(Variant(StandardPackage(), "next.exe"), "next.exe /S");
  EXPECT_EQ(next.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_EQ(Leftovers(temp_), before);

  SetEvent(go);
  EXPECT_EQ(live.Wait().exitCode, static_cast<unsigned long>(EXIT_OK));
  CloseHandle(go);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// At a run's name, a directory written within ten minutes, or one held open by another program,
// stays as it was.
TEST_F(LauncherTest, YoungOrHeldObjectsAtRunNamesStay) {
  fs::create_directories(temp_ / "vek0010.tmp");
  WriteBytes(temp_ / "vek0010.tmp" / "young.txt", ToBytes("young"));
  fs::create_directories(temp_ / "vek0020.tmp");
  WriteBytes(temp_ / "vek0020.tmp" / "held.txt", ToBytes("held"));
  AgeEntries(temp_);
  HANDLE held = CreateFileW((temp_ / "vek0020.tmp").wstring().c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  WriteBytes(temp_ / "vek0010.tmp" / "young2.txt", ToBytes("written now"));  // the directory is young again

  const Run run = Start(Variant(StandardPackage()), "launcher.exe /S");
  CloseHandle(held);
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_EQ(Leftovers(temp_), (std::vector<std::string>{"dir [held.txt]", "dir [young.txt young2.txt]"}));
}

}  // namespace
