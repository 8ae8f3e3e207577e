#pragma once

// What a launcher does beyond its plain run, each carried by a resource that qpack adds only to the
// launchers made for it; every other launcher lacks them all and runs as always.

// Ends with its setup program's exit code: "EXITCODE" 107 (qpack --exit-code setup).
bool EndsWithSetupExitCode();

// Waits for every process the setup program starts, not for the setup program alone: "WAIT" 108
// (qpack --wait tree).
bool WaitsForProcessTree();

// Starts the setup program in its own folder, the extraction directory, not in the launcher's
// current directory: "WORKDIR" 109 (qpack --working-directory extraction).
bool StartsInItsOwnFolder();

// Shows how far it has unpacked, in a progress control over the bottom of the splash picture:
// "PROGRESS" 110 (qpack --progress bar).
bool ShowsProgress();

// Tells the person who started it, in a message box, why a run that showed its splash failed, and
// first checks that the temporary directory's volume has room for the run: "MESSAGES" 111, the
// texts themselves (qpack --messages).
bool TellsFailures();

// Carries a sliced package and decodes its slices side by side, on as many threads as the machine
// has processors within its memory budget: "SLICES" 112 (qpack create --parallel). Every other
// launcher fails on a sliced package as on a damaged one.
bool DecodesSlicesSideBySide();
