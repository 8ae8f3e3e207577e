/*
 * Each answer is whether the launcher's own image, the null module, carries the named resource;
 * nothing is read from it here, so its presence alone turns the choice on.
 */
#include "opt_in.h"

#include <windows.h>

#include "resource.h"

bool EndsWithSetupExitCode() {
  return FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_EXIT_CODE), "EXITCODE") != nullptr;
}

bool WaitsForProcessTree() { return FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_WAIT_TREE), "WAIT") != nullptr; }

bool StartsInItsOwnFolder() { return FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_WORKING_DIRECTORY), "WORKDIR") != nullptr; }

bool ShowsProgress() { return FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_PROGRESS), "PROGRESS") != nullptr; }

// The same resource TellFailure reads its texts from.
bool TellsFailures() { return FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_MESSAGES), "MESSAGES") != nullptr; }

bool DecodesSlicesSideBySide() { return FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_SLICES), "SLICES") != nullptr; }
