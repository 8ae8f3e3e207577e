#pragma once

#include <windows.h>

// A handle that is closed when it goes out of scope or is reset; holding one keeps the object
// under the sharing terms it was opened with.
class HeldHandle {
 public:
  HeldHandle() = default;
  ~HeldHandle() { Close(); }
  HeldHandle(const HeldHandle&) = delete;
  HeldHandle& operator=(const HeldHandle&) = delete;

  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
