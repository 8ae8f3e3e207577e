#pragma once

#include <windows.h>

#include <cstdint>

// How far the launcher has unpacked, shown in the system's standard progress control
// ("msctls_progress32", which screen readers read) across the bottom of the splash picture.
constexpr int PROGRESS_RANGE = 1000;
// Its margin from the splash's edges and its height at 100 %, scaled with the splash.
constexpr int PROGRESS_MARGIN = 12;
constexpr int PROGRESS_HEIGHT = 12;

// Puts an empty progress control of range 0 to PROGRESS_RANGE over the bottom of `splash`, whose
// picture it leaves alone elsewhere. The common controls are loaded from the system directory only.
// Returns the control, null when none could be made (the splash then shows its picture alone).
HWND AddProgressBar(HWND splash);

// The control's position for `done` of `total` bytes: the share of PROGRESS_RANGE, rounded down,
// exact for any sizes up to 2^53; PROGRESS_RANGE for an empty total.
constexpr int ProgressPosition(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) return PROGRESS_RANGE;
  return static_cast<int>(done * PROGRESS_RANGE / total);
}
