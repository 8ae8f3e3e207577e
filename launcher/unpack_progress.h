#pragma once

#include <windows.h>

#include "unpack_pipeline.h"

// Shows on a progress control how many bytes of the bundle have been decoded and written. The
// unpacking reports from whichever thread writes the bundle file; the control's own thread, the
// window's, takes each new position as a posted message, so that the writer never waits for the
// window. Once the unpacking has ended, Settle shows the last position reported on the window's
// own thread.
class UnpackProgress : public DecodeProgress {
 public:
  explicit UnpackProgress(HWND bar) : bar_(bar) {}

  void Report(std::uint64_t decoded, std::uint64_t declared) override;
  // Shows the last position reported; call on the control's thread once nothing reports any more.
  void Settle() const;

 private:
  HWND bar_;
  int shown_ = 0;  // the last position handed to the control, touched by the reporting thread only
};
