#include "progress_bar.h"

#include <commctrl.h>

#include "splash_window.h"
#include "system_library.h"

namespace {

using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// Registers the progress control's class; false when the common controls cannot be had.
bool RegisterProgressClass() {
  HMODULE library = LoadSystemLibrary("comctl32.dll");
  if (library == nullptr) return false;
  const auto initialize = reinterpret_cast<InitCommonControlsExFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  // The library stays loaded as long as the control lives: the process's whole run.
  return initialize != nullptr && initialize(&classes) != FALSE;
}

}  // namespace

HWND AddProgressBar(HWND splash) {
  if (!RegisterProgressClass()) return nullptr;
  RECT area{};
  GetClientRect(splash, &area);
  // As large, against the picture, on a splash scaled for its screen.
  const int margin = PROGRESS_MARGIN * area.right / SPLASH_WIDTH;
  const int height = PROGRESS_HEIGHT * area.right / SPLASH_WIDTH;
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, margin,
                             area.bottom - margin - height, area.right - 2 * margin, height, splash, nullptr, reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(splash, GWLP_HINSTANCE)),
                             nullptr);
  if (bar == nullptr) return nullptr;
  // The picture is painted around the control, never over it.
  SetWindowLongPtrA(splash, GWL_STYLE, GetWindowLongPtrA(splash, GWL_STYLE) | WS_CLIPCHILDREN);
  SendMessageA(bar, PBM_SETRANGE32, 0, PROGRESS_RANGE);
  SendMessageA(bar, PBM_SETPOS, 0, 0);
  return bar;
}
