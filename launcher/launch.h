#pragma once

#include "run_objects.h"
#include "system_calls.h"

// What became of the setup program.
struct Launched {
  bool started = false;  // the shell started it, or handed the file to a program already running
  bool waited = false;   // a process was started and has ended
  bool waitFailed = false;  // a process was started, and waiting for its end failed: it may still run
  DWORD exitCode = 0;    // that process's exit code
};

// What a launcher made for it asks of the launch beyond the plain run.
struct LaunchChoices {
  bool wholeTree = false;       // wait for every process the setup program starts (ProcessTree)
  bool inItsOwnFolder = false;  // start it in the extraction directory, not the launcher's current one
};

// Starts the launch entry at `launchPath` with `parameters` (the launcher's own command line, in
// UTF-16 as its caller wrote it) as its parameters, shown normally, in the launcher's own current
// directory, and waits for the process started, without a time limit,
// answering the thread's messages meanwhile. The launch path must lead into the extraction
// directory that `objects` holds; otherwise nothing is started.
//
// An unelevated run asks the shell to open the file with its default verb. An elevated run starts
// it as BuildElevatedStart builds it, from the machine's own registrations, so that nothing the
// user may write unelevated decides what runs with administrator rights, with TMP and TEMP pointing
// at the system's own temporary directory (its environment otherwise the launcher's), so that the
// setup program's own temporary files, and the DLLs and helpers it unpacks, never lie where the
// user could change them. A start that hands the
// file to a process already running gives no process to wait for and counts as started.
//
// The shell shows no dialog of its own: a start it refuses is told by the result alone. A start
// refused because another program holds the file (a sharing violation or access denied, as a
// scanner opening every new file gives) is tried again after the pauses of the retry schedule.
//
// With `wholeTree`, the wait lasts until every process that the setup program started, and theirs,
// has ended too (ProcessTree); the exit code is still the setup program's own. A wait that fails,
// or a job that cannot be asked how many processes it holds, is told as such (`waitFailed`), never
// taken for the end.
Launched LaunchAndWait(const SystemCalls& system, const RunObjects& objects, const char* launchPath,
                       const wchar_t* parameters, LaunchChoices choices);
