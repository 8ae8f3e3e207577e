// What a run takes for the leftovers of its own kind's dead runs, on real directories, with the
// owner and the clock chosen through the system calls: Wine tells every file owned by the user who
// runs it, and a directory's times move with every change.
#include "dead_runs.h"

#include <gtest/gtest.h>

#include <functional>

#include "descriptor_text.h"
#include "process_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr ULONGLONG MINUTE_100NS = ULONGLONG{60} * 10000000;
constexpr ULONGLONG MILLISECOND_100NS = 10000;

// The real calls, but every object is owned by `owner` (a SID as SDDL spells it; empty: the system
// does not say), and the clock reads `ahead` of the real one, moving on by `step` at each reading.
class ChosenOwnerAndClock : public SystemCalls {
 public:
  std::string owner;
  ULONGLONG ahead = 0;
  ULONGLONG step = 0;
  mutable ULONGLONG readings = 0;

  bool OwnerOf(HANDLE, BYTE (&sid)[SECURITY_MAX_SID_SIZE]) const override { return SidFromText(owner, sid); }
  ULONGLONG Now() const override { return SystemCalls::Now() + ahead + step * readings++; }
};

// RemoveDeadRuns on `temporary`, held as a run holds its temporary directory, for a run of this
// process's user, elevated or not.
int RemoveDeadRunsIn(const SystemCalls& calls, const fs::path& temporary, bool elevated) {
  HANDLE directory = CreateFileW(temporary.wstring().c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(directory, INVALID_HANDLE_VALUE) << temporary;
  alignas(DWORD) BYTE user[SECURITY_MAX_SID_SIZE];
  SidFromText(ProcessTokenSids().user, user);
  const int removed = RemoveDeadRuns(calls, directory, RunOwnership{elevated, user});
  CloseHandle(directory);
  return removed;
}

// A temporary directory with what dead runs left in it.
class DeadRuns : public ::testing::Test {
 protected:
  int RemoveFor(bool elevated) { return RemoveDeadRunsIn(calls_, area_.path(), elevated); }

  // A dead run's extraction directory at `name`, with a file and a subdirectory holding another.
  void LayRun(const std::string& name) {
    fs::create_directories(area_.path() / name / "data");
    WriteBytes(area_.path() / name / "setup.exe", ToBytes("setup"));
    WriteBytes(area_.path() / name / "data" / "payload.cab", ToBytes("payload"));
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(area_.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir area_;
  std::string user_ = ProcessTokenSids().user;
  ChosenOwnerAndClock calls_;
};

struct OwnerCase {
  std::string what;
  bool elevated;
  std::string owner;  // "user" for the token's user
  bool removed;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.what; }

class DeadRunOwners : public DeadRuns, public ::testing::WithParamInterface<OwnerCase> {};

// An elevated run takes only what an unelevated user cannot have made: objects owned by
// Administrators or SYSTEM. An unelevated run takes only the user's own. A run never takes what the
// system does not say the owner of.
TEST_P(DeadRunOwners, DecideWhatARunTakesForItsOwn) {
  const OwnerCase& c = GetParam();
  calls_.owner = c.owner == "user" ? user_ : c.owner;
  calls_.ahead = 11 * MINUTE_100NS;
  LayRun("vek1A2B.tmp");
  WriteBytes(area_.path() / "vek3C.tmp", ToBytes("a package file"));
  EXPECT_EQ(RemoveFor(c.elevated), c.removed ? 2 : 0);
  EXPECT_EQ(Names(), c.removed ? std::vector<std::string>{} : (std::vector<std::string>{"vek1A2B.tmp", "vek3C.tmp"}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DeadRunOwners,
    ::testing::Values(OwnerCase{"ElevatedAdministrators", true, "BA", true},
                      OwnerCase{"ElevatedSystem", true, "SY", true},
                      OwnerCase{"ElevatedTheUser", true, "user", false},
                      OwnerCase{"ElevatedAnotherUser", true, "S-1-5-21-1-2-3-1001", false},
                      OwnerCase{"ElevatedUnknown", true, "", false},
                      OwnerCase{"UnelevatedTheUser", false, "user", true},
                      OwnerCase{"UnelevatedAdministrators", false, "BA", false},
                      OwnerCase{"UnelevatedAnotherUser", false, "S-1-5-21-1-2-3-1001", false}),
    [](const auto& info) { return info.param.what; });

// Only names a run makes, old enough, that nobody holds and that have no other name, go; of the
// rest nothing is touched.
TEST_F(DeadRuns, TakeOnlyOldUnheldObjectsNamedAsRunsNameThem) {
  calls_.owner = user_;
  calls_.ahead = 11 * MINUTE_100NS;
  for (const char* name : {"vek1.tmp", "VEKab.TMP", "vekFFFF.tmp"}) LayRun(name);
  WriteBytes(area_.path() / "vek12.tmp", {});  // an empty name GetTempFileNameA made
  // Not a run's name: too many digits, not hexadecimal, another prefix or ending.
  for (const char* name : {"vek12345.tmp", "vekXYZ.tmp", "vek.tmp", "abc1.tmp", "vek1.tmp.bak", "vek1.tm"})
    LayRun(name);
  // Held by another program, sharing everything: a live run's or anyone's, it stays.
  LayRun("vek2.tmp");
  HANDLE held = CreateFileW((area_.path() / "vek2.tmp").wstring().c_str(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // A file with a second name: deleting the run's name would still be harmless, but it is no run's.
  WriteBytes(area_.path() / "vek4.tmp", ToBytes("linked"));
  ASSERT_TRUE(CreateHardLinkW((area_.path() / "kept.bin").wstring().c_str(),
                              (area_.path() / "vek4.tmp").wstring().c_str(), nullptr));

  EXPECT_EQ(RemoveFor(false), 4);
  CloseHandle(held);
  EXPECT_EQ(Names(), (std::vector<std::string>{"abc1.tmp", "kept.bin", "vek.tmp", "vek1.tm", "vek1.tmp.bak",
                                               "vek12345.tmp", "vek2.tmp", "vek4.tmp", "vekXYZ.tmp"}));
  EXPECT_EQ(ReadBytes(area_.path() / "vek2.tmp" / "data" / "payload.cab"), ToBytes("payload"));
}

// Written to within the last ten minutes (by a run between making a name and holding it, say), an
// object stays; so does one written in the future of the clock.
TEST_F(DeadRuns, LeaveWhatWasWrittenWithinTenMinutes) {
  calls_.owner = user_;
  LayRun("vek1.tmp");
  for (const ULONGLONG ahead : {ULONGLONG{0}, 9 * MINUTE_100NS}) {
    calls_.ahead = ahead;
    EXPECT_EQ(RemoveFor(false), 0) << ahead;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"vek1.tmp"});
  calls_.ahead = 10 * MINUTE_100NS + MINUTE_100NS / 10;
  EXPECT_EQ(RemoveFor(false), 1);
  EXPECT_TRUE(Names().empty());
}

// A link at a run's name is never entered or removed, and what it points at is never reached.
// Wine cannot make one itself: make_link_tree.sh lays a Unix symbolic link at "vek1.tmp" to a
// folder outside, which Wine lists as a directory that is a reparse point.
TEST(DeadRunLinks, AreNeverEnteredOrRemoved) {
  const fs::path area = fs::path(BinaryDirectory()).parent_path() / "cleanup-link-area";
  ASSERT_TRUE(fs::exists(area / "dead-runs" / "vek1.tmp")) << "laid out by make_link_tree.sh";
  ChosenOwnerAndClock calls;
  calls.owner = ProcessTokenSids().user;
  calls.ahead = 11 * MINUTE_100NS;
  EXPECT_EQ(RemoveDeadRunsIn(calls, area / "dead-runs", false), 0);
  EXPECT_TRUE(fs::exists(area / "dead-runs" / "vek1.tmp" / "canary.txt"));
  EXPECT_EQ(ReadBytes(area / "outside" / "canary.txt"), ToBytes("canary\n"));
  EXPECT_EQ(ReadBytes(area / "outside" / "inner" / "deep.txt"), ToBytes("inner\n"));
}

// A temporary directory full of dead runs costs one run at most DEAD_RUNS_AT_MOST removals, and no
// more time than the budget: what is left goes on later runs.
TEST_F(DeadRuns, AreRemovedWithinTheBoundsOfOneRun) {
  calls_.owner = user_;
  calls_.ahead = 11 * MINUTE_100NS;
  constexpr int LEFT = 20;
  for (int run = 1; run <= LEFT; ++run) LayRun("vek" + std::to_string(run) + ".tmp");
  EXPECT_EQ(RemoveFor(false), DEAD_RUNS_AT_MOST);
  EXPECT_EQ(Names().size(), static_cast<std::size_t>(LEFT - DEAD_RUNS_AT_MOST));

  // A clock that moves on 100 ms at each reading (the start, then one before each listed entry,
  // "." and ".." among them): the budget lets at most two entries be looked at.
  calls_.step = 100 * MILLISECOND_100NS;
  calls_.readings = 0;
  const int withinBudget = RemoveFor(false);
  EXPECT_LE(withinBudget, 2);
  calls_.step = 0;
  EXPECT_EQ(RemoveFor(false), LEFT - DEAD_RUNS_AT_MOST - withinBudget);
  EXPECT_TRUE(Names().empty());
}

}  // namespace
