// The run sequence called in this process, with system calls that fail, answer or record on
// purpose. This program carries the demo package as its own IDR_PACKAGE.
#include "run_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "descriptor_text.h"
#include "elevated_start.h"
#include "exit_codes.h"
#include "retry_schedule.h"
#include "launcher_fixture.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// An environment variable of this process.
std::wstring Variable(const wchar_t* name) {
  wchar_t value[MAX_PATH * 2] = {};
  GetEnvironmentVariableW(name, value, MAX_PATH * 2);
  return value;
}

// The real calls, aimed at the test area, with the choices of a case.
class TestCalls : public SystemCalls {
 public:
  std::wstring tempPath;              // what the temporary-path call gives
  std::wstring windowsDirectory;      // what the Windows-directory call gives
  std::wstring shortPath;             // what the short-name call gives; empty: the real call
  DWORD tempPathResult = 0;           // non-zero: the temporary-path call's result, buffer untouched
  int failingName = 0;                // the nth temporary name fails
  UINT tempNumber = 0x4000;           // where an elevated run counts its names from
  // Creations refused as a name taken (an elevated run then counts on), from the first on.
  mutable int refusedCreations = 0;
  std::map<int, std::string> names;   // the nth temporary name is this path instead
  bool elevated = false;
  // Called with the number of the temporary name about to be made, before it is made.
  std::function<void(int)> beforeName;
  // Called before each opening inside a held directory, with the name and the disposition.
  std::function<void(const std::wstring&, ULONG)> beforeOpenInside;
  // Replaces the shell's launch when set.
  std::function<BOOL(SHELLEXECUTEINFOW*)> launch;
  // Replaces an opening by path when it gives a handle.
  std::function<HANDLE(LPCSTR)> openFile;
  // Called for each pause before a retry, which does not wait.
  std::function<void()> pause;
  // Replaces the wait for the setup program when set.
  std::function<bool(HANDLE)> awaitProcess;
  // Replaces an elevated run's start of the setup program when set.
  std::function<BOOL(LPCWSTR, LPWSTR, LPCWSTR, PROCESS_INFORMATION*)> startProcess;
  // Replaces the question how many processes the setup program's job holds when set.
  std::function<bool(HANDLE, JOBOBJECT_BASIC_ACCOUNTING_INFORMATION&)> jobAccounting;
  // Called before each start of the setup program, by the shell or elevated, with the file started:
  // FALSE refuses that start, with the last error it set.
  std::function<BOOL(const std::string& file)> beforeStart;
  // A start that goes through starts no process, as a file handed to a program already running.
  bool noProcess = false;
  // What HKLM\Software\Classes holds, in place of the machine's registry, when not empty.
  std::map<std::string, std::string> machineClasses;

  mutable int namesMade = 0;
  mutable std::vector<DWORD> pauses;
  // One line per object created: "file SDDL" or "directory SDDL", "-" for no descriptor.
  mutable std::vector<std::string> creations;

  DWORD TempPath(DWORD size, LPWSTR buffer) const override {
    if (tempPathResult != 0) return tempPathResult;
    lstrcpynW(buffer, tempPath.c_str(), static_cast<int>(size));
    return static_cast<DWORD>(tempPath.size());
  }
  UINT WindowsDirectory(LPWSTR buffer, UINT size) const override {
    lstrcpynW(buffer, windowsDirectory.c_str(), static_cast<int>(size));
    return static_cast<UINT>(windowsDirectory.size());
  }
  DWORD ShortPathName(LPCWSTR path, LPWSTR buffer, DWORD size) const override {
    if (shortPath.empty()) return SystemCalls::ShortPathName(path, buffer, size);
    lstrcpynW(buffer, shortPath.c_str(), static_cast<int>(size));
    return static_cast<DWORD>(shortPath.size());
  }
  UINT TempFileName(LPCSTR directory, LPCSTR prefix, UINT unique, LPSTR name) const override {
    ++namesMade;
    if (beforeName) beforeName(namesMade);
    if (namesMade == failingName) return 0;
    const auto replaced = names.find(namesMade);
    if (replaced == names.end()) return SystemCalls::TempFileName(directory, prefix, unique, name);
    lstrcpyA(name, replaced->second.c_str());
    return 1;
  }
  UINT TempNumber() const override {
    ++namesMade;
    if (beforeName) beforeName(namesMade);
    return tempNumber;
  }
  bool ProcessIsElevated() const override { return elevated; }
  HANDLE OpenFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                  DWORD flags) const override {
    if (openFile) {
      if (HANDLE instead = openFile(path); instead != nullptr) return instead;
    }
    return SystemCalls::OpenFile(path, access, share, security, disposition, flags);
  }
  HANDLE OpenInside(HANDLE directory, LPCWSTR name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                    PSECURITY_DESCRIPTOR security) const override {
    if (beforeOpenInside) beforeOpenInside(name, disposition);
    if (disposition == FILE_CREATE && refusedCreations > 0) {
      --refusedCreations;
      SetLastError(ERROR_ALREADY_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    const HANDLE opened = SystemCalls::OpenInside(directory, name, access, share, disposition, options, security);
    if (disposition == FILE_CREATE && opened != INVALID_HANDLE_VALUE)
      creations.push_back(std::string((options & FILE_DIRECTORY_FILE) ? "directory " : "file ") + DescriptorText(security));
    return opened;
  }
  BOOL Launch(SHELLEXECUTEINFOW* request) const override {
    request->hProcess = nullptr;
    if (beforeStart && !beforeStart(fs::path(request->lpFile).string())) return FALSE;
    if (noProcess) return TRUE;
    return launch ? launch(request) : SystemCalls::Launch(request);
  }
  BOOL StartProcess(LPCWSTR program, LPWSTR commandLine, LPCWSTR directory,
                    PROCESS_INFORMATION* started) const override {
    if (beforeStart && !beforeStart(fs::path(program).string())) return FALSE;
    if (noProcess) {
      // Handles the run can wait on and close, of no process: an event already set.
      started->hProcess = CreateEventA(nullptr, TRUE, TRUE, nullptr);
      started->hThread = CreateEventA(nullptr, TRUE, TRUE, nullptr);
      return TRUE;
    }
    return startProcess ? startProcess(program, commandLine, directory, started)
                        : SystemCalls::StartProcess(program, commandLine, directory, started);
  }
  bool MachineClassValue(LPCWSTR key, LPWSTR value, DWORD size) const override {
    if (machineClasses.empty()) return SystemCalls::MachineClassValue(key, value, size);
    const auto found = machineClasses.find(fs::path(key).string());
    if (found == machineClasses.end() || found->second.size() >= size) return false;
    lstrcpyW(value, fs::path(found->second).wstring().c_str());
    return true;
  }
  bool JobAccounting(HANDLE job, JOBOBJECT_BASIC_ACCOUNTING_INFORMATION& accounting) const override {
    return jobAccounting ? jobAccounting(job, accounting) : SystemCalls::JobAccounting(job, accounting);
  }
  bool AwaitProcess(HANDLE process) const override {
    return awaitProcess ? awaitProcess(process) : SystemCalls::AwaitProcess(process);
  }
  void Pause(DWORD milliseconds) const override {
    pauses.push_back(milliseconds);
    if (pause) pause();
  }
  bool OwnerOf(HANDLE object, BYTE (&sid)[SECURITY_MAX_SID_SIZE]) const override {
    return SidFromText(owner, sid) || SystemCalls::OwnerOf(object, sid);
  }
  ULONGLONG Now() const override { return SystemCalls::Now() + clockAhead; }

  // The owner every object is told to have, as SDDL spells a SID; empty: the system's answer.
  std::string owner;
  // How far the clock reads ahead of the real one.
  ULONGLONG clockAhead = 0;
};

class RunSequenceSeams : public LauncherTest {
 protected:
  RunSequenceSeams() {
    calls_.tempPath = temp_.wstring() + L"\\";
    fs::create_directories(system_ / "Temp");
    calls_.windowsDirectory = system_.wstring();
  }

  int Run(const wchar_t* commandLine = L"x") {
    // An elevated run points TMP and TEMP of this process at its system's Temp folder: they are
    // given back afterwards, for the tests that follow.
    const std::wstring tmp = Variable(L"TMP"), temp = Variable(L"TEMP");
    SetEnvironmentVariableA("PROBE_RECORD", record_.c_str());
    const int result = RunSequence(GetModuleHandleA(nullptr), commandLine, calls_, DecodeZstd);
    SetEnvironmentVariableA("PROBE_RECORD", nullptr);
    SetEnvironmentVariableW(L"TMP", tmp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    return result;
  }

  // Where an elevated run's objects go here: the Temp folder of this stand-in Windows directory.
  fs::path system_ = area_.path() / "windows";
  fs::path systemTemp_ = system_ / "Temp";
  TestCalls calls_;
};

TEST_F(RunSequenceSeams, NoTemporaryPathEndsAtOnceLeavingNothing) {
  calls_.tempPath.clear();
  EXPECT_EQ(Run(), EXIT_NO_TEMP_PATH);
  EXPECT_EQ(calls_.namesMade, 0);
}

// GetTempPathW answers a path longer than the buffer with the length it needs and leaves the
// buffer as it was: that is no temporary path either, not an empty one to make names in.
TEST_F(RunSequenceSeams, ATemporaryPathThatDoesNotFitEndsAtOnceLeavingNothing) {
  calls_.tempPathResult = 300;
  EXPECT_EQ(Run(), EXIT_NO_TEMP_PATH);
  EXPECT_EQ(calls_.namesMade, 0);
  EXPECT_TRUE(fs::is_empty(current_));
}

// A temporary directory that the ANSI code page cannot spell is reached through its short name.
TEST_F(RunSequenceSeams, ATemporaryPathOutsideTheCodePageIsUsedThroughItsShortForm) {
  const fs::path unspellable = temp_ / L"\u0416\u0443\u043a";
  fs::create_directory(unspellable);
  calls_.tempPath = unspellable.wstring() + L"\\";
  std::string launched;
  calls_.launch = [&](SHELLEXECUTEINFOW* request) {
    launched = fs::path(request->lpFile).string();
    return SystemCalls().Launch(request);
  };
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  wchar_t shortForm[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(unspellable.wstring().c_str(), shortForm, MAX_PATH), 0u);
  EXPECT_EQ(launched.rfind(fs::path(shortForm).string() + "\\vek", 0), 0u) << launched;
  EXPECT_TRUE(fs::is_empty(unspellable));
}

// Without short names on the volume there is no exact ANSI form: no temporary path, nothing made.
TEST_F(RunSequenceSeams, ATemporaryPathWithoutAnExactAnsiFormEndsAtOnceLeavingNothing) {
  calls_.tempPath = temp_.wstring() + L"\\\u5f20\u4f1f\\";
  calls_.shortPath = calls_.tempPath;
  EXPECT_EQ(Run(), EXIT_NO_TEMP_PATH);
  EXPECT_EQ(calls_.namesMade, 0);
  EXPECT_TRUE(fs::is_empty(temp_));
}

// Which temporary name fails, and how the one file left behind begins ("" for nothing left): the
// second leaves the whole package file, the third the bundle file and no package file.
class TemporaryNames : public RunSequenceSeams, public ::testing::WithParamInterface<int> {};

// A name that cannot be had ends the run at that step, and what it made goes again.
TEST_P(TemporaryNames, FailingLeaveNothing) {
  calls_.failingName = GetParam();
  EXPECT_EQ(Run(), EXIT_NO_TEMP_NAME);
  EXPECT_TRUE(fs::is_empty(temp_));
}

INSTANTIATE_TEST_SUITE_P(Steps, TemporaryNames, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "Name" + std::to_string(info.param); });

// Another launcher in the same temporary directory can take the third name between its deletion
// and the directory's creation: that name is left to it, and a fresh one becomes the directory.
TEST_F(RunSequenceSeams, AnExtractionNameTakenMeanwhileGivesWayToAFreshOne) {
  const std::string taken = temp_.string() + "\\taken.tmp";
  calls_.names[3] = taken;
  fs::create_directory(taken);
  WriteBytes(taken + "\\theirs.txt", ToBytes("theirs"));

  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_EQ(calls_.namesMade, 4);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  EXPECT_EQ(ListFiles(taken), (std::map<std::string, Bytes>{{"theirs.txt", ToBytes("theirs")}}));
  EXPECT_EQ(Leftovers(temp_), std::vector<std::string>{"dir [theirs.txt]"});
}

// Names that never become a directory of ours end the run before anything is extracted.
TEST_F(RunSequenceSeams, AnExtractionNameSomeoneMadeADirectoryFirstIsNotUsed) {
  const std::string planted = temp_.string() + "\\planted.tmp";
  for (int name = 3; name < 20; ++name) calls_.names[name] = planted;
  fs::create_directory(planted);
  WriteBytes(planted + "\\keep.txt", ToBytes("keep"));
  EXPECT_EQ(Run(), EXIT_ENTRY_CREATE);
  EXPECT_EQ(ListFiles(planted), (std::map<std::string, Bytes>{{"keep.txt", ToBytes("keep")}}));
}

// A launch the shell refuses is a failure of its own, after the files have gone again; a launch
// that hands the file to a process already running leaves nothing to wait for and is a success.
struct LaunchCase {
  std::string what;
  BOOL result;
  int exitCode;
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.what; }

class Launches : public RunSequenceSeams, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(Launches, EndWithTheirCodeAfterRemovingTheFiles) {
  std::string launched;
  calls_.launch = [&](SHELLEXECUTEINFOW* request) {
    launched = fs::path(request->lpFile).string();
    request->hProcess = nullptr;
    return GetParam().result;
  };
  EXPECT_EQ(Run(), GetParam().exitCode);
  EXPECT_FALSE(launched.empty());
  EXPECT_FALSE(fs::exists(launched));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

INSTANTIATE_TEST_SUITE_P(Shell, Launches,
                         ::testing::Values(LaunchCase{"Refused", FALSE, EXIT_LAUNCH_FAILED},
                                           LaunchCase{"HandedToARunningProcess", TRUE, EXIT_OK}),
                         [](const auto& info) { return info.param.what; });

// The pauses of a run stay within the retry budget: none longer than the longest pause, none beyond
// the budget in all.
void ExpectWithinTheRetryBudget(const std::vector<DWORD>& pauses) {
  DWORD total = 0;
  for (DWORD pause : pauses) {
    EXPECT_GE(pause, FIRST_RETRY_PAUSE_MS);
    EXPECT_LE(pause, LONGEST_RETRY_PAUSE_MS);
    total += pause;
  }
  EXPECT_LE(total, RETRY_BUDGET_MS);
}

// A start refused because another program holds the file (a scanner opening every new file) is
// tried again after pauses that grow, within the budget; any other refusal is final at once.
struct HeldLaunch {
  std::string what;
  int refusals;  // how many starts are refused before one goes through
  DWORD error;   // the reason each refusal gives
  std::vector<DWORD> pauses;
  int exitCode;
};

void PrintTo(const HeldLaunch& c, std::ostream* out) { *out << c.what; }

class HeldLaunches : public RunSequenceSeams, public ::testing::WithParamInterface<HeldLaunch> {};

TEST_P(HeldLaunches, AreTriedAgainWithinTheBudget) {
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "unelevated");
    calls_.elevated = elevated;
    calls_.pauses.clear();
    fs::remove(record_);
    int starts = 0;
    calls_.beforeStart = [&](const std::string&) {
      if (++starts > GetParam().refusals) return TRUE;
      SetLastError(GetParam().error);
      return FALSE;
    };
    EXPECT_EQ(Run(), GetParam().exitCode);
    EXPECT_EQ(calls_.pauses, GetParam().pauses);
    ExpectWithinTheRetryBudget(calls_.pauses);
    EXPECT_EQ(fs::exists(record_), GetParam().exitCode == EXIT_OK);
    EXPECT_TRUE(Leftovers(temp_).empty());
    EXPECT_TRUE(Leftovers(systemTemp_).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, HeldLaunches,
    ::testing::Values(HeldLaunch{"SharingViolationTwice", 2, ERROR_SHARING_VIOLATION, {100, 200}, EXIT_OK},
                      HeldLaunch{"AccessDeniedOnce", 1, ERROR_ACCESS_DENIED, {100}, EXIT_OK},
                      HeldLaunch{"HeldLongerThanTheBudget", 1000, ERROR_SHARING_VIOLATION,
                                 {100, 200, 400, 800, 1600, 2000, 2000, 2000}, EXIT_LAUNCH_FAILED},
                      HeldLaunch{"NoProgramForTheType", 1000, ERROR_NO_ASSOCIATION, {}, EXIT_LAUNCH_FAILED},
                      HeldLaunch{"NotAProgram", 1000, ERROR_BAD_EXE_FORMAT, {}, EXIT_LAUNCH_FAILED}),
    [](const auto& info) { return info.param.what; });

// After the setup program, another program still holds a file of the extraction directory, or the
// directory itself (its current directory): everything else goes at once, and the removal is tried
// again after pauses until the holder lets go, within the budget; past it, only what is held stays.
// Elevated and unelevated runs alike.
struct HeldEntry {
  std::string what;
  bool folder;        // the directory itself is held, else its readme.txt
  int letGoAtPause;   // the holder lets go at this pause; 0: never
  std::size_t pauses;
  std::vector<std::string> leftovers;
};

void PrintTo(const HeldEntry& c, std::ostream* out) { *out << c.what; }

class HeldEntries : public RunSequenceSeams, public ::testing::WithParamInterface<HeldEntry> {};

TEST_P(HeldEntries, AreTriedAgainUntilLetGoWithinTheBudget) {
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "unelevated");
    calls_.elevated = elevated;
    calls_.pauses.clear();
    HANDLE hold = INVALID_HANDLE_VALUE;
    calls_.noProcess = true;
    calls_.beforeStart = [&](const std::string& file) {
      const std::string directory = file.substr(0, file.find_last_of('\\'));
      hold = GetParam().folder
                 ? CreateFileA(directory.c_str(), FILE_TRAVERSE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                 : CreateFileA((directory + "\\readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
      return TRUE;
    };
    calls_.pause = [&] {
      if (static_cast<int>(calls_.pauses.size()) == GetParam().letGoAtPause) CloseHandle(hold);
    };
    EXPECT_EQ(Run(), EXIT_OK);
    EXPECT_NE(hold, INVALID_HANDLE_VALUE);
    EXPECT_EQ(calls_.pauses.size(), GetParam().pauses);
    ExpectWithinTheRetryBudget(calls_.pauses);
    EXPECT_EQ(Leftovers(elevated ? systemTemp_ : temp_), GetParam().leftovers);
    if (GetParam().letGoAtPause == 0) CloseHandle(hold);
    for (const auto& entry : fs::directory_iterator(elevated ? systemTemp_ : temp_)) fs::remove_all(entry.path());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Removal, HeldEntries,
    ::testing::Values(HeldEntry{"FileLetGoAtTheThirdPause", false, 3, 3, {}},
                      HeldEntry{"FileHeldLongerThanTheBudget", false, 0, 8, {"dir [readme.txt]"}},
                      HeldEntry{"FolderLetGoAtTheFirstPause", true, 1, 1, {}},
                      HeldEntry{"FolderHeldLongerThanTheBudget", true, 0, 8, {"dir []"}}),
    [](const auto& info) { return info.param.what; });

// A wait for the setup program that fails is a failure of its own: the setup program may still
// run, so its files stay, and the run does not pass for a success.
TEST_F(RunSequenceSeams, AFailedWaitLeavesTheFilesAndEndsWith16) {
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "unelevated");
    calls_.elevated = elevated;
    calls_.awaitProcess = [](HANDLE process) {
      WaitForSingleObject(process, INFINITE);  // the probe ends; the launcher is told otherwise
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    };
    EXPECT_EQ(Run(), EXIT_WAIT_FAILED);
    EXPECT_TRUE(fs::exists(record_));
    const std::vector<std::string> left = Leftovers(elevated ? systemTemp_ : temp_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("dir [", 0), 0u) << left[0];
    EXPECT_NE(left[0].find("setup.exe"), std::string::npos) << left[0];
    for (const auto& entry : fs::directory_iterator(elevated ? systemTemp_ : temp_)) fs::remove_all(entry.path());
    fs::remove(record_);
  }
}

// An elevated run starts its setup program itself, by its full path, with the command line the
// shell would have built, never through the shell and so never through a file class of the user's.
TEST_F(RunSequenceSeams, AnElevatedRunStartsTheSetupProgramItselfNeverThroughTheShell) {
  calls_.elevated = true;
  bool shellAsked = false;
  calls_.launch = [&](SHELLEXECUTEINFOW*) {
    shellAsked = true;
    return FALSE;
  };
  std::wstring program, commandLine, tmp, temp;
  const wchar_t* directory = L"unset";
  calls_.startProcess = [&](LPCWSTR p, LPWSTR c, LPCWSTR d, PROCESS_INFORMATION* started) {
    program = p;
    commandLine = c;
    directory = d;
    tmp = Variable(L"TMP");
    temp = Variable(L"TEMP");
    return SystemCalls().StartProcess(p, c, d, started);
  };
  // Characters outside any code page, a fullwidth quote and ampersand among them, reach it as written.
  const std::wstring parameters = L"/S  \"a b\" /D=C:\\\u041f\u0440 \uff02x\uff02 \uff06 \U0001F600 ";
  EXPECT_EQ(Run(parameters.c_str()), EXIT_OK);
  EXPECT_FALSE(shellAsked);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  EXPECT_EQ(fs::path(program).parent_path().parent_path(), systemTemp_);
  EXPECT_EQ(fs::path(program).filename(), "setup.exe");
  EXPECT_TRUE(commandLine == L"\"" + program + L"\" " + parameters) << fs::path(commandLine).string();
  EXPECT_EQ(directory, nullptr) << "the launcher's own current directory";
  // Its temporary folder is the system's, where the run's own objects went, not the user's.
  EXPECT_TRUE(tmp == systemTemp_.wstring()) << fs::path(tmp).string();
  EXPECT_TRUE(temp == systemTemp_.wstring()) << fs::path(temp).string();
}

// An unelevated run hands its command line to the shell as written, and the environment on as it is.
TEST_F(RunSequenceSeams, AnUnelevatedRunPassesTheCommandLineAndTheEnvironmentOnAsTheyAre) {
  std::wstring parameters, tmp;
  calls_.launch = [&](SHELLEXECUTEINFOW* request) {
    parameters = request->lpParameters;
    tmp = Variable(L"TMP");
    return SystemCalls().Launch(request);
  };
  const std::wstring written = L"/D=C:\\\u30bd\u30d5\u30c8 \uff3c \U0001F600";
  const std::wstring before = Variable(L"TMP");
  EXPECT_EQ(Run(written.c_str()), EXIT_OK);
  EXPECT_TRUE(parameters == written) << fs::path(parameters).string();
  EXPECT_TRUE(tmp == before) << fs::path(tmp).string();
}

// How an elevated run starts each type of launch entry: from the machine's registrations (here in
// place of the registry) and its own directories alone. A batch file's command line is read by the
// command processor: one that would make it run, redirect, escape or expand anything is refused.
struct ElevatedStartCase {
  std::string what;
  std::string launchPath;
  std::map<std::string, std::string> machineClasses;
  bool built;
  std::string program;      // with S standing for the system directory, W for the Windows directory
  std::string commandLine;  // the same
  std::string parameters = "/q x";
};

void PrintTo(const ElevatedStartCase& c, std::ostream* out) { *out << c.what; }

class ElevatedStarts : public ::testing::TestWithParam<ElevatedStartCase> {};

TEST_P(ElevatedStarts, AreBuiltFromTheMachinesOwnRegistrations) {
  TestCalls calls;
  calls.machineClasses = GetParam().machineClasses;
  calls.machineClasses.emplace("(none)", "");
  char system[MAX_PATH] = {};
  char windows[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  GetSystemWindowsDirectoryA(windows, MAX_PATH);
  calls.windowsDirectory = fs::path(windows).wstring();
  auto withSystem = [&](std::string text) {
    for (std::size_t at; (at = text.find("S\\")) != std::string::npos;) text.replace(at, 1, system);
    for (std::size_t at; (at = text.find("W\\")) != std::string::npos;) text.replace(at, 1, windows);
    return text;
  };
  auto start = std::make_unique<ElevatedStart>();
  ASSERT_EQ(BuildElevatedStart(calls, fs::path(GetParam().launchPath).wstring().c_str(),
                               fs::path(GetParam().parameters).wstring().c_str(), *start),
            GetParam().built);
  if (!GetParam().built) return;
  EXPECT_EQ(fs::path(start->program).string(), withSystem(GetParam().program));
  EXPECT_EQ(fs::path(start->commandLine).string(), withSystem(GetParam().commandLine));
}

// A batch file started elevated with a command line that the command processor would act on.
ElevatedStartCase RefusedBatch(const std::string& what, const std::string& parameters,
                               const std::string& launchPath = "C:\\T\\vek1.tmp\\setup.bat") {
  return ElevatedStartCase{what, launchPath, {}, false, "", "", parameters};
}

INSTANTIATE_TEST_SUITE_P(
    Types, ElevatedStarts,
    ::testing::Values(
        ElevatedStartCase{"Program", "C:\\T\\vek1.tmp\\Setup.EXE", {}, true, "C:\\T\\vek1.tmp\\Setup.EXE",
                          "\"C:\\T\\vek1.tmp\\Setup.EXE\" /q x"},
        ElevatedStartCase{"BatchFile", "C:\\T\\vek1.tmp\\setup.cmd", {}, true, "S\\cmd.exe",
                          "\"S\\cmd.exe\" /d /e:on /v:off /s /c \"\"C:\\T\\vek1.tmp\\setup.cmd\" /q x\""},
        // Quotes, parentheses and exclamation marks are text to it, with delayed expansion off.
        ElevatedStartCase{"BatchFileWithQuotesAndParentheses", "C:\\T\\vek1.tmp\\setup.bat", {}, true, "S\\cmd.exe",
                          "\"S\\cmd.exe\" /d /e:on /v:off /s /c \"\"C:\\T\\vek1.tmp\\setup.bat\" "
                          "/D=\"C:\\Program Files (x86)\\A\" !x!\"",
                          "/D=\"C:\\Program Files (x86)\\A\" !x!"},
        RefusedBatch("BatchFileWithAnAmpersand", "/S & echo x> F"),
        RefusedBatch("BatchFileWithAnAmpersandInQuotes", "\"a & b\""),
        RefusedBatch("BatchFileWithAPipe", "/S | more"),
        RefusedBatch("BatchFileWithARedirection", "/S < in"),
        RefusedBatch("BatchFileWithAVariable", "%PATH%"),
        RefusedBatch("BatchFileWithACaret", "a^b"),
        RefusedBatch("BatchFileWithALineBreak", "/S\r\necho x"),
        RefusedBatch("BatchFileWhosePathHoldsAPercentSign", "/S", "C:\\T\\vek1.tmp\\100%.cmd"),
        ElevatedStartCase{"InstallerPackage",
                          "C:\\T\\vek1.tmp\\setup.msi",
                          {{".msi", "Msi.Package"},
                           {"Msi.Package\\shell\\open\\command", "\"%SystemRoot%\\System32\\msiexec.exe\" /i \"%1\" %*"}},
                          true,
                          "W\\System32\\msiexec.exe",
                          "\"W\\System32\\msiexec.exe\" /i \"C:\\T\\vek1.tmp\\setup.msi\" /q x"},
        // The verb the type names as its default, not "open".
        ElevatedStartCase{"DefaultVerbOfTheType",
                          "C:\\T\\vek1.tmp\\setup.pkg",
                          {{".pkg", "Pkg.File"},
                           {"Pkg.File\\shell", "install"},
                           {"Pkg.File\\shell\\open\\command", "C:\\open.exe %1"},
                           {"Pkg.File\\shell\\install\\command", "C:\\install.exe %1 %*"}},
                          true,
                          "C:\\install.exe",
                          "C:\\install.exe C:\\T\\vek1.tmp\\setup.pkg /q x"},
        ElevatedStartCase{"TypeTheMachineDoesNotKnow", "C:\\T\\vek1.tmp\\setup.xyz", {}, false, "", ""},
        ElevatedStartCase{"NoExtension", "C:\\T\\vek1.tmp\\setup", {}, false, "", ""}),
    [](const auto& info) { return info.param.what; });

// A run whose files nobody holds never pauses.
TEST_F(RunSequenceSeams, NothingHeldNeverPauses) {
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(fs::exists(record_));
  EXPECT_TRUE(calls_.pauses.empty());
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// The SDDL that an elevated run's objects must carry: full access, inherited by files and folders,
// for SYSTEM, Administrators and the token's owner when that is someone else than the user, the
// owner's implied rights reduced to reading the descriptor, nothing inherited from above, and a
// High label that keeps lower integrity out. (This process holds the Administrators group.)
std::string ExpectedProtectedSddl() {
  const TokenSids sids = ProcessTokenSids();
  const bool listed = sids.owner == "S-1-5-32-544" || sids.owner == "S-1-5-18" || sids.owner == sids.user;
  return "D:P" + std::string(listed ? "" : "(A;OICI;FA;;;" + sids.owner + ")") +
         "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)S:(ML;OICI;NWNRNX;;;HI)";
}

TEST_F(RunSequenceSeams, AnElevatedRunMakesEveryTemporaryObjectUnderTheProtectedDescriptor) {
  calls_.elevated = true;
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  const std::string sddl = ExpectedProtectedSddl();
  EXPECT_EQ(calls_.creations, (std::vector<std::string>{"file " + sddl, "file " + sddl, "directory " + sddl}));
  EXPECT_TRUE(Leftovers(systemTemp_).empty());
}

// An unelevated run's objects grant the user, SYSTEM and Administrators alone, whatever the
// temporary directory would pass on.
TEST_F(RunSequenceSeams, AnUnelevatedRunMakesItsObjectsForTheUserAloneInTheUsersTemporaryDirectory) {
  EXPECT_EQ(Run(), EXIT_OK);
  const std::string sddl = "D:P(A;OICI;FA;;;" + ProcessTokenSids().user + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  EXPECT_EQ(calls_.creations, (std::vector<std::string>{"file " + sddl, "file " + sddl, "directory " + sddl}));
  EXPECT_TRUE(fs::is_empty(systemTemp_));
}

// An elevated run makes its names itself, inside the held directory, counting up from the number
// the system gives: whatever stands at a name (a file someone holds open, a directory, a link) is
// passed over, never written into, never removed.
TEST_F(RunSequenceSeams, AnElevatedRunPassesOverEveryNameSomeoneTook) {
  calls_.elevated = true;
  calls_.tempNumber = 0x1230;  // the first name tried is vek1231.tmp
  WriteBytes(systemTemp_ / "vek1231.tmp", ToBytes("theirs"));
  HANDLE theirs = CreateFileA((systemTemp_ / "vek1231.tmp").string().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
  fs::create_directory(systemTemp_ / "vek1233.tmp");
  WriteBytes(systemTemp_ / "vek1233.tmp" / "planted.txt", ToBytes("planted"));
  std::vector<std::string> launched;
  calls_.beforeStart = [&](const std::string& file) {
    launched.push_back(file);
    return TRUE;
  };
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  // The package took 1232, the bundle 1234, the extraction directory 1235.
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(fs::path(launched[0]).parent_path(), systemTemp_ / "vek1235.tmp");
  char bytes[16] = {};
  DWORD got = 0;
  ReadFile(theirs, bytes, sizeof bytes, &got, nullptr);
  CloseHandle(theirs);
  EXPECT_EQ(std::string(bytes, got), "theirs");
  EXPECT_EQ(ListFiles(systemTemp_ / "vek1233.tmp"), (std::map<std::string, Bytes>{{"planted.txt", ToBytes("planted")}}));
  EXPECT_EQ(Leftovers(systemTemp_), (std::vector<std::string>{"dir [planted.txt]", "file 6"}));
}

// Every one of the 65,535 names taken: the run ends as GetTempFileNameA's failure ends it, having
// tried each once and made nothing.
TEST_F(RunSequenceSeams, AnElevatedRunWithEveryNameTakenEndsWith5) {
  calls_.elevated = true;
  calls_.refusedCreations = 65535;
  EXPECT_EQ(Run(), EXIT_NO_TEMP_NAME);
  EXPECT_EQ(calls_.refusedCreations, 0);
  EXPECT_TRUE(calls_.creations.empty());
  EXPECT_TRUE(fs::is_empty(systemTemp_));
}

// Attacks on an elevated run by an unelevated process of the same user, each made between two steps
// of a real run through the seam: what the user controls (the environment, the names in a
// directory, links on a path) must steer nothing. Each attack ends with a defined exit code or
// changes nothing, and a sentinel folder outside the run, holding a canary, is never read, written
// or removed.
struct Attack {
  std::string what;
  // Sets the attack up on the seam; given the test and the sentinel folder.
  std::function<void(class ElevatedRunAttacks&, const fs::path& sentinel)> arm;
  int exitCode;
  bool setupRuns;
  bool nothingLeft = true;  // every object the run made is gone afterwards
  int canaries = 1;         // canaries laid in the area, each of which must survive
};

void PrintTo(const Attack& c, std::ostream* out) { *out << c.what; }

class ElevatedRunAttacks : public RunSequenceSeams, public ::testing::WithParamInterface<Attack> {
 public:
  TestCalls& Calls() { return calls_; }
  const fs::path& SystemTemp() const { return systemTemp_; }
  const fs::path& UserTemp() const { return temp_; }

  // The newest object named vek*.tmp in the system's temporary directory.
  fs::path NewestObject() const {
    fs::path newest;
    for (const auto& entry : fs::directory_iterator(systemTemp_)) {
      if (entry.path().filename().string().rfind("vek", 0) == 0 &&
          (newest.empty() || fs::last_write_time(entry.path()) >= fs::last_write_time(newest))) {
        newest = entry.path();
      }
    }
    return newest;
  }
};

// The sentinel: a folder with a canary the run must never touch, and a setup program of the
// attacker's that must never run.
void LaySentinel(const fs::path& sentinel, const Bytes& probe) {
  fs::create_directories(sentinel);
  WriteBytes(sentinel / "canary.txt", ToBytes("canary"));
  WriteBytes(sentinel / "setup.exe", probe);
}

TEST_P(ElevatedRunAttacks, SteerNothing) {
  calls_.elevated = true;
  const fs::path sentinel = area_.path() / "sentinel";
  LaySentinel(sentinel, probe_);
  GetParam().arm(*this, sentinel);
  EXPECT_EQ(Run(), GetParam().exitCode);
  EXPECT_EQ(fs::exists(record_), GetParam().setupRuns);
  if (fs::exists(record_)) {
    const std::string self = ReadProbeRecord(record_).at("self").at(0);
    EXPECT_EQ(fs::path(self).parent_path().parent_path(), systemTemp_) << "the setup program ran from " << self;
  }
  EXPECT_EQ(ListFiles(sentinel), (std::map<std::string, Bytes>{{"canary.txt", ToBytes("canary")}, {"setup.exe", probe_}}));
  int canaries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(area_.path())) {
    if (entry.path().filename() != "canary.txt") continue;
    ++canaries;
    EXPECT_EQ(ReadBytes(entry.path()), ToBytes("canary")) << entry.path();
  }
  EXPECT_EQ(canaries, GetParam().canaries);
  if (GetParam().nothingLeft) {
    EXPECT_TRUE(Leftovers(systemTemp_).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ElevatedRunAttacks,
    ::testing::Values(
        // TMP and TEMP are the user's: aimed at a folder of theirs, they are not used at all.
        Attack{"TemporaryDirectoryAimedAtTheAttackersFolder",
               [](ElevatedRunAttacks& t, const fs::path& sentinel) { t.Calls().tempPath = sentinel.wstring() + L"\\"; },
               EXIT_OK, true},
        // The temporary directory, held by the run, cannot be moved aside and replaced while the
        // run still reaches objects in it by name.
        Attack{"TemporaryDirectoryMovedAsideMidRun",
               [](ElevatedRunAttacks& t, const fs::path&) {
                 t.Calls().beforeName = [&t](int name) {
                   if (name != 2) return;
                   const fs::path aside = t.SystemTemp().string() + ".aside";
                   if (MoveFileA(t.SystemTemp().string().c_str(), aside.string().c_str())) {
                     fs::create_directory(t.SystemTemp());
                     ADD_FAILURE() << "the held temporary directory was moved aside";
                   }
                 };
               },
               EXIT_OK, true},
        // A link (here any object) planted under a name between the deletion of the empty file
        // and the creation: the creation fails there and a fresh name is taken; nothing planted is
        // written into.
        Attack{"ObjectPlantedBetweenDeleteAndCreate",
               [](ElevatedRunAttacks& t, const fs::path&) {
                 auto planted = std::make_shared<int>(0);
                 t.Calls().beforeOpenInside = [&t, planted](const std::wstring& name, ULONG disposition) {
                   if (disposition != FILE_CREATE || (*planted)++ >= 3) return;
                   fs::create_directory(t.SystemTemp() / name);
                   WriteBytes(t.SystemTemp() / name / "planted.txt", ToBytes("planted"));
                 };
               },
               EXIT_OK, true, false},
        // The extraction directory, held from the call that made it, cannot be renamed and replaced
        // by another before the setup program starts.
        Attack{"ExtractionDirectorySwappedBeforeTheLaunch",
               [](ElevatedRunAttacks& t, const fs::path&) {
                 t.Calls().beforeStart = [](const std::string& file) {
                   const std::string directory = file.substr(0, file.find_last_of('\\'));
                   if (MoveFileA(directory.c_str(), (directory + ".aside").c_str())) {
                     ADD_FAILURE() << "the held extraction directory was moved aside";
                   }
                   return TRUE;
                 };
               },
               EXIT_OK, true},
        // A path to the extraction directory that leads elsewhere (a junction put on the way,
        // which Wine cannot make: the seam hands out the sentinel): nothing is started.
        Attack{"LaunchPathLeadingElsewhere",
               [](ElevatedRunAttacks& t, const fs::path& sentinel) {
                 t.Calls().openFile = [sentinel](LPCSTR path) -> HANDLE {
                   if (fs::path(path).filename().string().rfind("vek", 0) != 0) return nullptr;
                   return CreateFileA(sentinel.string().c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
                 };
               },
               EXIT_LAUNCH_FAILED, false},
        // Between the setup program's end and the removal, the name of the extraction directory
        // is taken by another directory (a junction to the sentinel, as it would be on Windows):
        // the removal finds it is not the directory made and removes nothing of it.
        Attack{"ExtractionDirectoryReplacedBeforeTheRemoval",
               [](ElevatedRunAttacks& t, const fs::path& sentinel) {
                 t.Calls().beforeOpenInside = [&t, sentinel](const std::wstring& name, ULONG disposition) {
                   const fs::path directory = t.SystemTemp() / name;
                   if (disposition != FILE_OPEN || !fs::is_directory(directory)) return;
                   fs::rename(directory, directory.string() + ".aside");
                   fs::create_directory(directory);
                   WriteBytes(directory / "canary.txt", ToBytes("canary"));
                 };
               },
               EXIT_OK, true, false, 2}),
    [](const auto& info) { return info.param.what; });

// Under elevation, while the run relies on an object, nobody can delete or rename it to put
// another in its place: the package file until it is decoded, the bundle file until it is
// extracted, the extraction directory until the setup program has ended.
TEST_F(RunSequenceSeams, AnElevatedRunHoldsEachObjectWhileItReliesOnIt) {
  calls_.elevated = true;
  std::vector<std::string> replaced;
  auto tryToReplace = [&](const std::string& path) {
    const std::string aside = path + ".aside";
    if (MoveFileA(path.c_str(), aside.c_str())) replaced.push_back(path);
  };
  calls_.beforeName = [&](int name) {
    // Before the second and third names: the files made so far are in the area.
    if (name == 2 || name == 3) {
      for (const auto& entry : fs::directory_iterator(systemTemp_)) {
        if (entry.is_regular_file()) tryToReplace(entry.path().string());
      }
    }
  };
  calls_.beforeStart = [&](const std::string& file) {
    tryToReplace(file.substr(0, file.find_last_of('\\')));
    return TRUE;
  };
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(replaced.empty()) << replaced.front() << " was moved aside";
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  EXPECT_TRUE(Leftovers(systemTemp_).empty());
}

// Before it makes anything, a run removes what runs of its kind that died left in its temporary
// directory: an elevated run, in the system's Temp folder, the old objects that Administrators own
// (here a killed run's extraction directory and its package file), and nothing that is not so.
TEST_F(RunSequenceSeams, AnElevatedRunFirstRemovesWhatItsDeadRunsLeft) {
  calls_.elevated = true;
  calls_.owner = "BA";
  calls_.clockAhead = ULONGLONG{11} * 60 * 10000000;
  fs::create_directories(systemTemp_ / "vek0001.tmp" / "data");
  WriteBytes(systemTemp_ / "vek0001.tmp" / "data" / "payload.cab", ToBytes("payload"));
  WriteBytes(systemTemp_ / "vek0002.tmp", ToBytes("package"));
  WriteBytes(systemTemp_ / "notes.txt", ToBytes("theirs"));
  std::vector<std::wstring> firstCreation;
  calls_.beforeOpenInside = [&](const std::wstring& name, ULONG disposition) {
    if (disposition == FILE_CREATE && firstCreation.empty())
      firstCreation.push_back(fs::exists(systemTemp_ / "vek0001.tmp") ? L"before the removal" : name);
  };
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  ASSERT_EQ(firstCreation.size(), 1u);
  EXPECT_NE(firstCreation[0], L"before the removal");
  EXPECT_EQ(Leftovers(systemTemp_), std::vector<std::string>{"file 6"});
}

}  // namespace
