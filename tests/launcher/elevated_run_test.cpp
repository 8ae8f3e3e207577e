// The launcher elevated, end to end (Wine starts programs elevated): its temporary objects go into
// the system's own temporary directory, whatever the user's TMP says, and leave it as they found it,
// or with what a failed run leaves. The system's temporary directory is shared by every elevated
// run of the test suites, which therefore take turns with it.
#include <windows.h>

#include <algorithm>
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
    SpawnRequest request{launcher, commandLine, temp_, current_.string(), std::move(environment), false, {}};
    request.elevated = true;
    return StartRequest(request);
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

TEST_F(ElevatedRuns, AFailedRunLeavesNothingThere) {
  Bytes package = StandardPackage();
  package[13] = 0x55;  // the range coder's first byte must be zero
  const Run run = StartElevated(Variant(package), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC));
  EXPECT_TRUE(LeftInSystemTemp().empty());
  EXPECT_TRUE(fs::is_empty(temp_));
}

// Killed while it decodes, an elevated run leaves no package or bundle file either: they go with
// the process. (Its extraction directory is left for the next elevated run, which takes only what
// Administrators own; Wine tells every file owned by the user, so that is shown through the system
// calls, and this test removes it.)
TEST_F(ElevatedRuns, AKilledRunLeavesNoPackageOrBundleFile) {
  std::vector<BundleFile> files = StandardFiles();
  files.push_back({"payload.bin", SampleData(std::size_t{40} << 20, 7)});
  SpawnRequest request{Variant(PackageOf(files, 3)), "launcher.exe /S", temp_, current_.string(),
                       {{"PROBE_RECORD", record_}}, false, {}};
  request.elevated = true;
  bool killed = false;
  request.whileRunning = [&](unsigned long processId) {
    if (killed) return;
    int holdingBytes = 0;
    for (const fs::path& made : Made()) {
      std::error_code gone;
      const std::uintmax_t size = fs::is_regular_file(made, gone) ? fs::file_size(made, gone) : 0;
      if (!gone && size > 0) ++holdingBytes;
    }
    if (holdingBytes < 2) return;
    killed = Kill(processId);
  };
  const SpawnResult result = Spawn(request);
  ASSERT_TRUE(killed) << "the run ended before both of its files held bytes";
  EXPECT_EQ(result.exitCode, KILLED_EXIT_CODE);
  for (const std::string& line : LeftInSystemTemp()) EXPECT_EQ(line.rfind("dir ", 0), 0u) << line;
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

// An elevated run starts the setup program itself, not through the shell: it hands over the same
// command line, byte for byte, as an unelevated run's shell does, whatever the command line holds.
class ElevatedCommandLines : public ElevatedRuns, public ::testing::WithParamInterface<std::string> {};

// The command line after the quoted program path it starts with; "!" when it starts otherwise.
std::string AfterQuotedProgram(const std::string& line) {
  const std::size_t close = line.find('"', 1);
  if (line.empty() || line[0] != '"' || close == std::string::npos ||
      line.compare(close - 10, 10, "\\setup.exe") != 0) {
    return "!";
  }
  return line.substr(close + 1);
}

TEST_P(ElevatedCommandLines, AreTheShellsOnes) {
  const std::string launcher = Variant(StandardPackage());
  const std::string processCommandLine = "launcher.exe" + GetParam();
  const Run plain = Start(launcher, processCommandLine);
  ASSERT_TRUE(plain.probeRan);
  fs::remove(record_);
  const Run elevated = StartElevated(launcher, processCommandLine);
  ASSERT_TRUE(elevated.probeRan);
  // The same command line but for the program's own path, which lies in another directory.
  const std::string plainLine = plain.record.at("commandline").at(0);
  const std::string elevatedLine = elevated.record.at("commandline").at(0);
  EXPECT_NE(AfterQuotedProgram(plainLine), "!") << plainLine;
  EXPECT_EQ(AfterQuotedProgram(elevatedLine), AfterQuotedProgram(plainLine)) << elevatedLine << "\n" << plainLine;
  EXPECT_EQ(ProbeParameters(elevated.record), ProbeParameters(plain.record));
}

INSTANTIATE_TEST_SUITE_P(Table, ElevatedCommandLines,
                         ::testing::Values("", " /S", "  /S  \"C:\\Program Files\\x\" ", "\t/x\ty", " \"", " a\"b c\"d",
                                           " /D=C:\\a b\\c", " \xE9t\xE9"),
                         [](const auto& info) { return std::to_string(info.index); });

// Command lines in UTF-16 reach the setup program exactly as the caller wrote them, elevated or
// not: characters outside the code page (Cyrillic, CJK, a pair of surrogates), fullwidth quotes,
// ampersands and backslashes that a code page's best fit would make ASCII, quotes and blanks.
class UnicodeCommandLines : public ElevatedRuns, public ::testing::WithParamInterface<std::wstring> {};

TEST_P(UnicodeCommandLines, ReachTheSetupProgramExactly) {
  const std::string launcher = Variant(StandardPackage());
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "unelevated");
    fs::remove(record_);
    SpawnRequest request{launcher, "", temp_, current_.string(), {}, false, {}};
    request.elevated = elevated;
    request.wideCommandLine = L"launcher.exe " + GetParam();
    const Run run = StartRequest(request);
    ASSERT_TRUE(run.probeRan);
    EXPECT_EQ(ProbeParameters(run.record), Utf8(GetParam()));
    EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UnicodeCommandLines,
                         ::testing::Values(L"/D=C:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b",
                                           L"/D=\"C:\\\u30bd\u30d5\u30c8 \u6587\u4ef6\"", L"/N=\U0001F600\U0001F680",
                                           L"/S \uff02a b\uff02 \uff06 x \uff3c\uff3c y", L"\"a b\"  \"\" c\"d",
                                           L"/S ", L""),
                         [](const auto& info) { return std::to_string(info.index); });

// The setup program's temporary folder: an elevated one gets the system's Temp folder, where the
// user cannot change what an administrator made; an unelevated one the TMP and TEMP it was given.
TEST_F(ElevatedRuns, GiveTheSetupProgramTheSystemsTemporaryFolder) {
  const std::string launcher = Variant(StandardPackage());
  const Run elevated = StartElevated(launcher, "launcher.exe /S");
  ASSERT_TRUE(elevated.probeRan);
  for (const char* name : {"tmp", "temp"}) {
    EXPECT_EQ(lstrcmpiA(elevated.record.at(name).at(0).c_str(), SystemTemp().string().c_str()), 0)
        << elevated.record.at(name).at(0);
  }
  fs::remove(record_);
  const Run plain = Start(launcher, "launcher.exe /S");
  ASSERT_TRUE(plain.probeRan);
  EXPECT_EQ(plain.record.at("tmp").at(0), temp_.string());
  EXPECT_EQ(plain.record.at("temp").at(0), temp_.string());
}

// An elevated batch file gets no command line that the command processor would act on, with
// administrator rights: the run ends with 15 before anything runs, nothing is created or expanded.
class ElevatedBatchCommandLines : public ElevatedRuns, public ::testing::WithParamInterface<std::string> {};

TEST_P(ElevatedBatchCommandLines, AreRefusedBeforeAnythingRuns) {
  std::vector<BundleFile> files = StandardFiles();
  files[3] = BundleFile{"setup.bat", ToBytes("@echo %*> \"%BATCH_RECORD%\"\r\n")};
  const std::string launcher = Variant(PackageOf(files, 3));
  const std::string batchRecord = area_.Child("batch.txt");
  const Run run = StartElevated(launcher, "launcher.exe " + GetParam(), {{"BATCH_RECORD", batchRecord}});
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_LAUNCH_FAILED));
  EXPECT_FALSE(fs::exists(batchRecord)) << "the batch file ran";
  EXPECT_FALSE(fs::exists(current_ / "F")) << "a command ran";
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ElevatedBatchCommandLines,
                         ::testing::Values("/S & echo x> F", "/S | more", "%PATH%", "a^b", "\"& echo x> F\"",
                                           "/S > F"),
                         [](const auto& info) { return std::to_string(info.index); });

// A batch file, started elevated by the system's own cmd.exe, gets the parameters the shell gives
// it unelevated; a Windows Installer package starts msiexec (which ends with its own code for a
// file that is no package).
TEST_F(ElevatedRuns, StartBatchFilesAndInstallerPackages) {
  std::vector<BundleFile> files = StandardFiles();
  files[3] = BundleFile{"setup.bat", ToBytes("@echo %*> \"%BATCH_RECORD%\"\r\n")};
  const std::string launcher = Variant(PackageOf(files, 3));
  const std::string batchRecord = area_.Child("batch.txt");
  const Run plain = Start(launcher, "launcher.exe /S /D=x", {{"BATCH_RECORD", batchRecord}});
  EXPECT_EQ(plain.exitCode, static_cast<unsigned long>(EXIT_OK));
  const Bytes plainRecord = ReadBytes(batchRecord);
  fs::remove(batchRecord);
  const Run elevated = StartElevated(launcher, "launcher.exe /S /D=x", {{"BATCH_RECORD", batchRecord}});
  EXPECT_EQ(elevated.exitCode, static_cast<unsigned long>(EXIT_OK));
  ASSERT_TRUE(fs::exists(batchRecord)) << "the batch file did not run";
  EXPECT_EQ(ReadBytes(batchRecord), plainRecord);
  EXPECT_EQ(ReadBytes(batchRecord), ToBytes("/S /D=x\r\n"));

  files[3] = BundleFile{"setup.msi", ToBytes("not an installer package")};
  const std::string msi = Variant(PackageOf(files, 3), "msi.exe");
  ASSERT_EQ(RunQpack({"brand", "--quiet", "--exit-code", "setup", msi}), 0);
  const Run installer = StartElevated(msi, "launcher.exe /qn");
  EXPECT_NE(installer.exitCode, static_cast<unsigned long>(EXIT_LAUNCH_FAILED)) << "msiexec did not start";
  EXPECT_NE(installer.exitCode, 0ul) << "msiexec took a text file for a package";
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

// A file type registered in the user's part of the registry (HKCU\Software\Classes, which the user
// may write unelevated) decides nothing for an elevated run: only the machine's registration counts.
class ElevatedFileTypes : public ElevatedRuns {
 protected:
  ~ElevatedFileTypes() override {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeA(root, "Software\\Classes\\.qpacktest");
      RegDeleteTreeA(root, "Software\\Classes\\QpackTest.File");
    }
  }
  // Registers .qpacktest under `root` to start the probe with `marker` before the file.
  static void Register(HKEY root, const std::string& marker) {
    const std::string command = "\"" + BinaryDirectory() + "\\probe.exe\" " + marker + " \"%1\" %*";
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Software\\Classes\\.qpacktest", "QpackTest.File"},
                                     {"Software\\Classes\\QpackTest.File\\shell\\open\\command", command}}) {
      HKEY opened = nullptr;
      ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr), ERROR_SUCCESS);
      RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
      RegCloseKey(opened);
    }
  }
  std::string Launcher() {
    std::vector<BundleFile> files = StandardFiles();
    files[3] = BundleFile{"setup.qpacktest", ToBytes("a file of the type")};
    return Variant(PackageOf(files, 3));
  }
};

TEST_F(ElevatedFileTypes, RegisteredByTheUserAloneStartNothing) {
  Register(HKEY_CURRENT_USER, "/from-the-users-hive");
  const Run run = StartElevated(Launcher(), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_LAUNCH_FAILED));
  EXPECT_FALSE(run.probeRan) << run.record.at("commandline").at(0);
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

TEST_F(ElevatedFileTypes, RegisteredByTheMachineStartItsCommand) {
  Register(HKEY_CURRENT_USER, "/from-the-users-hive");
  Register(HKEY_LOCAL_MACHINE, "/from-the-machine");
  const Run run = StartElevated(Launcher(), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  ASSERT_TRUE(run.probeRan);
  const std::string line = run.record.at("commandline").at(0);
  EXPECT_NE(line.find("/from-the-machine \""), std::string::npos) << line;
  EXPECT_NE(line.find("setup.qpacktest\" /S"), std::string::npos) << line;
}

// A launcher made with --working-directory extraction starts its setup program in its own folder,
// elevated or not; any other in the launcher's current directory.
TEST_F(ElevatedRuns, StartTheSetupProgramInItsOwnFolderWhenMadeForIt) {
  const std::string plain = Variant(StandardPackage());
  const std::string ownFolder = Variant(StandardPackage(), "own-folder.exe");
  ASSERT_EQ(RunQpack({"brand", "--quiet", "--working-directory", "extraction", ownFolder}), 0);
  for (const bool elevated : {false, true}) {
    SCOPED_TRACE(elevated ? "elevated" : "unelevated");
    for (const std::string& launcher : {plain, ownFolder}) {
      fs::remove(record_);
      const Run run = elevated ? StartElevated(launcher, "launcher.exe /S") : Start(launcher, "launcher.exe /S");
      ASSERT_TRUE(run.probeRan);
      const fs::path self = run.record.at("self").at(0);
      // The setup program's folder is gone by now: compared by name, whatever the letter case.
      const fs::path expected = launcher == ownFolder ? self.parent_path() : current_;
      EXPECT_EQ(lstrcmpiA(run.record.at("cwd").at(0).c_str(), expected.string().c_str()), 0)
          << run.record.at("cwd").at(0) << " against " << expected.string();
    }
  }
  EXPECT_TRUE(LeftInSystemTemp().empty());
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// Eight elevated launchers at once in the one system's temporary directory, each carrying its own
// bundle: every run returns 1, every setup program saw exactly its own files, nothing is left.
TEST_F(ElevatedRuns, EightAtOnceEachSeeOnlyTheirOwnFiles) {
  constexpr int LAUNCHERS = 8;
  std::vector<std::vector<BundleFile>> files;
  std::vector<std::string> launchers;
  for (int i = 0; i < LAUNCHERS; ++i) {
    files.push_back({{"whoami.txt", ToBytes("launcher " + std::to_string(i))},
                     {"data-" + std::to_string(i) + ".bin", SampleData(50000 + 7000 * i, static_cast<std::uint32_t>(i))},
                     {"setup.exe", probe_}});
    launchers.push_back(Variant(PackageOf(files.back(), 2), "launcher-" + std::to_string(i) + ".exe"));
  }
  ExpectEachAtOnceSeesItsOwnFiles(launchers, files, true);
  EXPECT_TRUE(LeftInSystemTemp().empty());
}

}  // namespace
