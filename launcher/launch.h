#pragma once

#include "run_objects.h"
#include "system_calls.h"

// Starts the launch entry at `launchPath` with the shell's default verb, `commandLine` as its
// parameters, shown normally, in the launcher's own current directory, and waits for the process
// the shell reports, without a time limit, answering the thread's messages meanwhile. The launch
// path must lead into the extraction directory that `objects` holds; otherwise nothing is started.
// False when nothing was started (the shell could not start it, or the path leads elsewhere); a
// start that hands the file to a process already running gives no process to wait for and counts
// as started.
bool LaunchAndWait(const SystemCalls& system, const RunObjects& objects, const char* launchPath,
                   const char* commandLine);
