#include "unpack_progress.h"

#include <commctrl.h>

#include "progress_bar.h"

void UnpackProgress::Report(std::uint64_t decoded, std::uint64_t declared) {
  const int position = ProgressPosition(decoded, declared);
  if (position == shown_) return;
  shown_ = position;
  PostMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void UnpackProgress::Settle() const {
  SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(shown_), 0);
  // Drawn at once: the splash goes moments later, and a person should see the bar full first.
  UpdateWindow(bar_);
}
