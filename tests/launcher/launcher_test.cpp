// The launcher executable end to end: started with exact command lines, with its temporary
// directory pointed into a test area, carrying packages made for each case.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

#include "commands.h"
#include "exit_codes.h"
#include "launcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

using Files = std::vector<BundleFile>;

struct ExitCase {
  std::string what;
  std::function<Files(Files)> files;  // the standard files changed for the case
  std::int32_t launchIndex;
  int exitCode;
  bool probeRuns;
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.what; }

class ExitCodes : public LauncherTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, EndTheRunAndLeaveWhatTheyShould) {
  const Files files = GetParam().files(StandardFiles());
  const Bytes package = PackageOf(files, GetParam().launchIndex);
  const Run run = Start(Variant(package), "launcher.exe /quiet", {}, {}, true);
  EXPECT_EQ(run.dialogsAnswered, 0) << "a launch the shell refuses must not wait on a dialog";
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(GetParam().exitCode));
  // Whatever ends it, the run leaves nothing.
  EXPECT_TRUE(Leftovers(temp_).empty());
  EXPECT_EQ(run.probeRan, GetParam().probeRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ExitCodes,
    ::testing::Values(
        ExitCase{"Success", [](Files f) { return f; }, 3, EXIT_OK, true},
        ExitCase{"BadEntryNameAfterTwoGoodOnes",
                 [](Files f) {
                   f.insert(f.begin() + 2, BundleFile{"sub\\evil.txt", ToBytes("x")});
                   return f;
                 },
                 4, EXIT_ENTRY_CREATE, false},
        // Windows would write these as "a" and "b": another tool's bundle may hold them.
        ExitCase{"EntryNameEndingInADot",
                 [](Files f) {
                   f.insert(f.begin() + 2, BundleFile{"a.", ToBytes("x")});
                   return f;
                 },
                 4, EXIT_ENTRY_CREATE, false},
        ExitCase{"EntryNameEndingInABlank",
                 [](Files f) {
                   f.insert(f.begin() + 2, BundleFile{"b ", ToBytes("x")});
                   return f;
                 },
                 4, EXIT_ENTRY_CREATE, false},
        ExitCase{"NoLaunchEntryDesignated", [](Files f) { return f; }, 5, EXIT_BUNDLE_MAGIC, false},
        // The shell cannot start the file and says so in the result alone, never in a dialog box;
        // the files go again, and the run fails.
        ExitCase{"LaunchEntryOfAnUnknownType",
                 [](Files f) {
                   f[3] = BundleFile{"setup.unknown-type", ToBytes("not a program")};
                   return f;
                 },
                 3, EXIT_LAUNCH_FAILED, false},
        ExitCase{"LaunchEntryADamagedExecutable",
                 [](Files f) {
                   f[3].data.resize(600);
                   return f;
                 },
                 3, EXIT_LAUNCH_FAILED, false}),
    [](const auto& info) { return info.param.what; });

TEST_F(LauncherTest, ACorruptPackageEndsAtTheMagicLeavingNothing) {
  Bytes package = StandardPackage();
  package[13] = 0x55;  // the range coder's first byte must be zero
  const Run run = Start(Variant(package), "launcher.exe /quiet");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

TEST_F(LauncherTest, WithoutAPackageResourceItFailsBeforeDecodingAndDeletesThePackageFile) {
  const Run run = Start(BinaryDirectory() + "\\launcher_base.exe", "launcher.exe /quiet");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_PACKAGE_WRITE));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

TEST_F(LauncherTest, ATemporaryDirectoryThatDoesNotExistGivesNoTemporaryName) {
  const Bytes package = StandardPackage();
  const Run run = Start(Variant(package), "launcher.exe /quiet", {}, (area_.path() / "missing").string());
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_NO_TEMP_NAME));
  EXPECT_FALSE(fs::exists(area_.path() / "missing"));
}

TEST_F(LauncherTest, ReturnsOkWhateverTheSetupProgramReturns) {
  const Bytes package = StandardPackage();
  const std::string launcher = Variant(package);
  for (const char* code : {"0", "2", "77", "-1"}) {
    EXPECT_EQ(Start(launcher, "launcher.exe x", {{"PROBE_EXIT_CODE", code}}).exitCode, 1ul) << code;
  }
}

// A launcher made for unattended deployment (qpack --exit-code setup) ends with its setup
// program's exit code, whatever it is; one made without ends with 1, as always; a setup program
// that cannot be started gives 15 either way.
struct SetupExitCase {
  std::string what;
  std::string setupReturns;  // PROBE_EXIT_CODE
  unsigned long plain;       // the launcher's exit code made without the option
  unsigned long passedOn;    // made with it
};

void PrintTo(const SetupExitCase& c, std::ostream* out) { *out << c.what; }

class SetupExitCodes : public LauncherTest, public ::testing::WithParamInterface<SetupExitCase> {
 protected:
  std::string LauncherPassingOn(const Bytes& package) {
    const std::string launcher = Variant(package, "passing-on.exe");
    EXPECT_EQ(RunQpack({"brand", "--quiet", "--exit-code", "setup", launcher}), 0);
    return launcher;
  }
};

TEST_P(SetupExitCodes, ArePassedOnOnlyByALauncherMadeForIt) {
  const Bytes package = StandardPackage();
  const std::map<std::string, std::string> environment = {{"PROBE_EXIT_CODE", GetParam().setupReturns}};
  EXPECT_EQ(Start(Variant(package), "launcher.exe /S", environment).exitCode, GetParam().plain);
  EXPECT_EQ(Start(LauncherPassingOn(package), "launcher.exe /S", environment).exitCode, GetParam().passedOn);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Deployment, SetupExitCodes,
    ::testing::Values(SetupExitCase{"Success", "0", 1, 0}, SetupExitCase{"RestartNeeded", "3010", 1, 3010},
                      SetupExitCase{"InstallationFailed", "1603", 1, 1603},
                      SetupExitCase{"AboveTwoToThe31", "-2147483643", 1, 2147483653ul}),
    [](const auto& info) { return info.param.what; });

TEST_F(SetupExitCodes, ASetupProgramThatCannotBeStartedStillGives15) {
  Files files = StandardFiles();
  files[3] = BundleFile{"setup.unknown-type", ToBytes("not a program")};
  const Run run = Start(LauncherPassingOn(PackageOf(files, 3)), "launcher.exe /S", {}, {}, true);
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_LAUNCH_FAILED));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

TEST_F(LauncherTest, WaitsForTheSetupProgramThenRemovesEverything) {
  const Bytes package = StandardPackage();
  const Run run = Start(Variant(package), "launcher.exe x", {{"PROBE_SLEEP_MS", "1500"}});
  EXPECT_EQ(run.exitCode, 1ul);
  EXPECT_GE(run.seconds, 1.5);
  ASSERT_TRUE(run.probeRan);  // the record is written only after the sleep
  EXPECT_EQ(run.record.at("finished").at(0), "yes");
  EXPECT_TRUE(Leftovers(temp_).empty());
}

TEST_F(LauncherTest, TheSetupProgramStartsInTheLaunchersDirectoryAndSeesEveryEntryComplete) {
  const Bytes package = StandardPackage();
  const Run run = Start(Variant(package), "launcher.exe x");
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(fs::path(run.record.at("cwd").at(0)), current_);

  const std::string self = run.record.at("self").at(0);
  const std::string extraction = self.substr(0, self.find_last_of('\\'));
  EXPECT_EQ(fs::path(extraction).parent_path(), temp_);
  EXPECT_EQ(fs::path(extraction).filename().string().rfind("vek", 0), 0u);

  // Sizes and checksums, as the probe saw them, against what the bundle holds.
  EXPECT_EQ(SeenFiles(run.record), ProbeFileLines(StandardFiles()));
}

TEST_F(LauncherTest, ALeftoverFileOfTheSetupProgramIsRemovedToo) {
  const Bytes package = StandardPackage();
  const Run run = Start(Variant(package), "launcher.exe x", {{"PROBE_LEAVE_FILE", "setup.log"}});
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(run.exitCode, 1ul);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// A setup program that makes files in its folder with names in any script: they go with it.
TEST_F(LauncherTest, AFileTheSetupProgramNamesInAnotherScriptIsRemovedToo) {
  const Run run = Start(Variant(StandardPackage()), "launcher.exe x", {{"PROBE_LEAVE_UNSPELLABLE_FILE", "1"}});
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(run.exitCode, 1ul);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// A temporary directory that the ANSI code page (1252 here) cannot spell, as a user name in
// another script makes it: the run goes through its short form, the setup program gets its exact
// command line, and nothing stays behind.
class UnspellableTemporaryDirectories : public LauncherTest, public ::testing::WithParamInterface<std::wstring> {};

TEST_P(UnspellableTemporaryDirectories, StillRunTheSetupProgramAndLeaveNothing) {
  const fs::path temp = area_.path() / GetParam();
  fs::create_directory(temp);
  const Bytes package = StandardPackage();
  const Run run = Start(Variant(package), "launcher.exe /S /D=\"C:\\Program Files\\x\"", {}, temp);
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(ProbeParameters(run.record), "/S /D=\"C:\\Program Files\\x\"");
  EXPECT_EQ(SeenFiles(run.record), ProbeFileLines(StandardFiles()));
  EXPECT_TRUE(fs::is_empty(temp));
}

INSTANTIATE_TEST_SUITE_P(UserNames, UnspellableTemporaryDirectories,
                         ::testing::Values(L"\u0416\u0443\u043a", L"\u5f20\u4f1f", L"\u0395\u03bb\u03ad\u03bd\u03b7"),
                         [](const auto& info) { return std::to_string(info.index); });

// Command lines, byte for byte at the probe. The program is started by its full path, so the
// name in the command line can be anything, even unterminated.
struct CommandLineCase {
  std::string what;
  std::string processCommandLine;
  std::string parameters;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.what; }

class CommandLines : public LauncherTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLines, ReachTheSetupProgramUnchanged) {
  const Bytes package = StandardPackage();
  const Run run = Start(Variant(package, "dir with blank\\launcher.exe"), GetParam().processCommandLine);
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(ProbeParameters(run.record), GetParam().parameters);
  EXPECT_EQ(run.exitCode, 1ul);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        CommandLineCase{"QuotedNameWithBlanksAndArguments",
                        "\"C:\\dir with blank\\launcher.exe\"  /S  \"C:\\Program Files\\x\" ",
                        "/S  \"C:\\Program Files\\x\" "},
        CommandLineCase{"UnquotedNameEndsAtATab", "launcher.exe\t/x", "/x"},
        CommandLineCase{"LoneQuoteAfterTheName", "launcher.exe \"", "\""},
        CommandLineCase{"HighBytesBelongToAnUnquotedName", "ab\xE9" "cd /a", "/a"},
        CommandLineCase{"QuotesInsideAnUnquotedNameDoNotPair", "a\"b c\"d e", "c\"d e"},
        CommandLineCase{"TextRightAfterTheClosingQuote", "\"x y\"z w", "z w"},
        CommandLineCase{"OnlyTheName", "launcher.exe", ""},
        CommandLineCase{"QuotedNameAndTrailingWhiteSpace", "\"launcher.exe\" \t ", ""},
        CommandLineCase{"UnclosedQuoteTakesEverything", "\"launcher.exe /S", ""}),
    [](const auto& info) { return info.param.what; });

}  // namespace
