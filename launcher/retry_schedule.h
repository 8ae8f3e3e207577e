#pragma once

#include <windows.h>

// How long the run waits for another program to let go of a file it has just written: a scanner or
// an indexer that opens every new file for a moment, a child of the setup program that still holds
// one. The launch and the removal each try again after pauses of 100 ms, doubling up to 2 s, for as
// long as the pauses add up to at most RETRY_BUDGET_MS: 100, 200, 400, 800, 1600, 2000, 2000, 2000
// (eight more tries, 9.1 s in all). A run whose files nobody holds never pauses.
constexpr DWORD FIRST_RETRY_PAUSE_MS = 100;
constexpr DWORD LONGEST_RETRY_PAUSE_MS = 2000;
constexpr DWORD RETRY_BUDGET_MS = 10000;

// The pause before try `retry` (0 for the first try again), or 0 when the budget does not allow it.
constexpr DWORD RetryPause(int retry) {
  DWORD pause = FIRST_RETRY_PAUSE_MS;
  DWORD spent = 0;
  for (int at = 0; at < retry; ++at) {
    spent += pause;
    pause = pause * 2 < LONGEST_RETRY_PAUSE_MS ? pause * 2 : LONGEST_RETRY_PAUSE_MS;
  }
  return spent + pause <= RETRY_BUDGET_MS ? pause : 0;
}
