// The run sequence called in this process, with system calls that fail, answer or record on
// purpose. This program carries the demo package as its own IDR_PACKAGE.
#include "run_sequence.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <functional>

#include "exit_codes.h"
#include "launcher_fixture.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The real calls, aimed at the test area, with the choices of a case.
class TestCalls : public SystemCalls {
 public:
  std::wstring tempPath;              // what the temporary-path call gives
  std::wstring shortPath;             // what the short-name call gives; empty: the real call
  DWORD tempPathResult = 0;           // non-zero: the temporary-path call's result, buffer untouched
  int failingName = 0;                // the nth temporary name fails
  std::map<int, std::string> names;   // the nth temporary name is this path instead
  bool elevated = false;
  // Called with the number of the temporary name about to be made, before it is made.
  std::function<void(int)> beforeName;
  // Replaces the shell's launch when set.
  std::function<BOOL(SHELLEXECUTEINFOA*)> launch;

  mutable int namesMade = 0;
  // One line per creation: "file SDDL" or "directory SDDL", "-" for no descriptor.
  mutable std::vector<std::string> creations;

  DWORD TempPath(DWORD size, LPWSTR buffer) const override {
    if (tempPathResult != 0) return tempPathResult;
    lstrcpynW(buffer, tempPath.c_str(), static_cast<int>(size));
    return static_cast<DWORD>(tempPath.size());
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
  bool ProcessIsElevated() const override { return elevated; }
  HANDLE OpenFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                  DWORD flags) const override {
    if (disposition != OPEN_EXISTING) creations.push_back("file " + Sddl(security));
    return SystemCalls::OpenFile(path, access, share, security, disposition, flags);
  }
  BOOL MakeDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES security) const override {
    creations.push_back("directory " + Sddl(security));
    return SystemCalls::MakeDirectory(path, security);
  }
  BOOL Launch(SHELLEXECUTEINFOA* request) const override {
    return launch ? launch(request) : SystemCalls::Launch(request);
  }

  static std::string Sddl(LPSECURITY_ATTRIBUTES security) {
    if (security == nullptr) return "-";
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(security->lpSecurityDescriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
      return "unreadable";
    }
    std::string sddl(text);
    LocalFree(text);
    return sddl;
  }
};

class RunSequenceSeams : public LauncherTest {
 protected:
  RunSequenceSeams() { calls_.tempPath = temp_.wstring() + L"\\"; }

  int Run(const char* commandLine = "x") {
    SetEnvironmentVariableA("PROBE_RECORD", record_.c_str());
    const int result = RunSequence(GetModuleHandleA(nullptr), commandLine, calls_);
    SetEnvironmentVariableA("PROBE_RECORD", nullptr);
    return result;
  }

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
  calls_.launch = [&](SHELLEXECUTEINFOA* request) {
    launched = request->lpFile;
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
struct NameFailure {
  int failing;
  std::string leftBehindBegins;
};

void PrintTo(const NameFailure& c, std::ostream* out) { *out << "name " << c.failing; }

class TemporaryNames : public RunSequenceSeams, public ::testing::WithParamInterface<NameFailure> {};

TEST_P(TemporaryNames, FailingLeaveWhatExistsAtThatStep) {
  calls_.failingName = GetParam().failing;
  EXPECT_EQ(Run(), EXIT_NO_TEMP_NAME);
  const auto files = ListFiles(temp_);
  const std::string& begins = GetParam().leftBehindBegins;
  ASSERT_EQ(files.size(), begins.empty() ? 0u : 1u);
  if (!begins.empty()) {
    const Bytes& left = files.begin()->second;
    ASSERT_GE(left.size(), 13u);
    EXPECT_EQ(std::string(left.begin(), left.begin() + begins.size()), begins);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, TemporaryNames,
                         ::testing::Values(NameFailure{1, ""}, NameFailure{2, "\x5D"}, NameFailure{3, "HEN"}));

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
  calls_.launch = [&](SHELLEXECUTEINFOA* request) {
    launched = request->lpFile;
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

// The SDDL that an elevated run's objects must carry: full access, inherited by files and folders,
// for the token's owner, SYSTEM and Administrators only, and nothing inherited from above.
std::string ExpectedProtectedSddl() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  BYTE buffer[256];
  DWORD size = 0;
  GetTokenInformation(token, TokenOwner, buffer, sizeof buffer, &size);
  CloseHandle(token);
  char* owner = nullptr;
  ConvertSidToStringSidA(reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner, &owner);
  std::string sid(owner);
  LocalFree(owner);
  const std::string ownerAce = sid == "S-1-5-32-544" || sid == "S-1-5-18" ? "" : "(A;OICI;FA;;;" + sid + ")";
  return "D:P" + ownerAce + "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

TEST_F(RunSequenceSeams, AnElevatedRunMakesEveryTemporaryObjectUnderTheProtectedDescriptor) {
  calls_.elevated = true;
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  const std::string sddl = ExpectedProtectedSddl();
  EXPECT_EQ(calls_.creations, (std::vector<std::string>{"file " + sddl, "file " + sddl, "directory " + sddl}));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

TEST_F(RunSequenceSeams, AnUnelevatedRunMakesItsObjectsAsBefore) {
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_EQ(calls_.creations, (std::vector<std::string>{"file -", "directory -"}));
}

// Under elevation, a temporary name that someone holds open is never used: a handle opened
// before the run took the name over must not reach the file the run writes and relies on. The
// run takes a fresh name instead, and ends before it relies on any when none can be taken over.
struct HeldName {
  int name;
  int exitCodeWhenAllAreHeld;
};

void PrintTo(const HeldName& c, std::ostream* out) { *out << "name " << c.name; }

class HeldNames : public RunSequenceSeams, public ::testing::WithParamInterface<HeldName> {
 protected:
  // Holds `held.tmp` open, as someone else would, and gives it out as names first to last.
  HANDLE HoldName(int first, int last) {
    calls_.elevated = true;
    for (int name = first; name <= last; ++name) calls_.names[name] = held_;
    WriteBytes(held_, ToBytes("theirs"));
    return CreateFileA(held_.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // What the holder reads through its own handle: the run never wrote into the file it holds.
  static std::string ReadThrough(HANDLE theirs) {
    char bytes[64] = {};
    DWORD got = 0;
    SetFilePointer(theirs, 0, nullptr, FILE_BEGIN);
    ReadFile(theirs, bytes, sizeof bytes, &got, nullptr);
    return std::string(bytes, got);
  }
  std::string held_ = temp_.string() + "\\held.tmp";
};

TEST_P(HeldNames, AreLeftToTheirHolder) {
  HANDLE theirs = HoldName(GetParam().name, GetParam().name);
  ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_EQ(ReadThrough(theirs), "theirs");
  CloseHandle(theirs);
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
}

TEST_P(HeldNames, EndTheRunWhenNoFreshOneCanBeTakenOver) {
  HANDLE theirs = HoldName(GetParam().name, GetParam().name + 20);
  ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Run(), GetParam().exitCodeWhenAllAreHeld);
  EXPECT_EQ(ReadThrough(theirs), "theirs");
  CloseHandle(theirs);
  EXPECT_FALSE(fs::exists(record_)) << "the setup program ran";
}

INSTANTIATE_TEST_SUITE_P(PackageAndBundle, HeldNames,
                         ::testing::Values(HeldName{1, EXIT_PACKAGE_WRITE}, HeldName{2, EXIT_BUNDLE_OPEN}));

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
    // Before the bundle's name: the package file is the newest file in the area.
    if (name == 2 || name == 3) {
      for (const auto& entry : fs::directory_iterator(temp_)) {
        if (entry.is_regular_file()) tryToReplace(entry.path().string());
      }
    }
  };
  calls_.launch = [&](SHELLEXECUTEINFOA* request) {
    const std::string file = request->lpFile;
    tryToReplace(file.substr(0, file.find_last_of('\\')));
    return SystemCalls().Launch(request);
  };
  EXPECT_EQ(Run(), EXIT_OK);
  EXPECT_TRUE(replaced.empty()) << replaced.front() << " was moved aside";
  EXPECT_TRUE(fs::exists(record_)) << "the setup program did not run";
  EXPECT_TRUE(Leftovers(temp_).empty());
}

}  // namespace
