#pragma once

#include <windows.h>

#include "exit_codes.h"
#include "paths.h"

// Why a run failed before its setup program could run, as the person who started it is told.
struct RunFailure {
  int exitCode = EXIT_OK;
  ULONGLONG spaceNeeded = 0;              // not 0: the temporary directory's volume lacks room for this
  char volumeRoot[PATH_BUFFER_SIZE] = {};  // and that volume's root, "C:\"
};

// Tells the person, in a message box in the user's interface language, what failed and what to do,
// with the texts the launcher carries ("MESSAGES" 111): the download is damaged (9), there is not
// enough free space (how much, on which drive), the temporary folder cannot be used (4, 5, 7, 8,
// 14), the setup program could not be started (15). Returns once the box is closed; shows nothing
// for any other exit code, or where the texts cannot be read.
void TellFailure(const RunFailure& failure);
