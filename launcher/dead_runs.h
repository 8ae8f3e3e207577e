#pragma once

#include <windows.h>

#include "system_calls.h"

// How old the newest write to an object must be before a run takes it for a dead run's: longer than
// any run stands between making a name and holding it, and than any pause of a live run's.
constexpr ULONGLONG DEAD_RUN_AGE_100NS = ULONGLONG{10} * 60 * 10000000;
// What looking for dead runs may cost a run: this much time, and this many objects removed. What
// is left over goes on a later run.
constexpr ULONGLONG DEAD_RUNS_BUDGET_100NS = ULONGLONG{300} * 10000;
constexpr int DEAD_RUNS_AT_MOST = 16;

// Whose objects a run takes for its own kind's: an elevated run's are owned by Administrators or
// SYSTEM, which an unelevated user cannot make an object's owner; an unelevated run's by `user`, the
// user of its token.
struct RunOwnership {
  bool elevated = false;
  PSID user = nullptr;
};

// Whether `owner` owns the objects of runs of `ownership`'s kind.
bool OwnedLikeARun(PSID owner, const RunOwnership& ownership);

// Removes from the temporary directory held by `directory` (opened with FILE_LIST_DIRECTORY) what
// earlier runs that died left there: extraction directories with what they hold, and package,
// bundle and empty name files that outlived their process (a power loss before the system could
// delete them). Only objects that are certainly a dead run's go, each one that is:
//  - named as runs name their objects: "vek", one to four hexadecimal digits, ".tmp", in any case;
//  - no link: a junction or symbolic link is never entered or removed, and a file with another
//    name elsewhere (a hard link) is left;
//  - held by nobody: it is opened inside `directory`, as itself, sharing nothing, which fails while
//    a live run (or any other program) holds it;
//  - owned as a run of `ownership`'s kind owns its objects (OwnedLikeARun);
//  - written last DEAD_RUN_AGE_100NS ago or longer.
// A directory goes with RemoveTree through that very handle, without retrying what is held; a file
// is deleted through it. Stops when DEAD_RUNS_AT_MOST objects are removed or DEAD_RUNS_BUDGET_100NS
// has passed (checked before each listed entry): a directory being removed is removed whole. Nothing
// outside `directory` is looked at. Returns the number of objects removed.
int RemoveDeadRuns(const SystemCalls& system, HANDLE directory, const RunOwnership& ownership);
