#pragma once

#include <windows.h>

#include "message_pump.h"
#include "resource.h"

// The splash window shown while the launcher unpacks, when its command line is empty: a 400 x 250
// borderless popup of the "Static" class, centred, into which IDB_SPLASH is faded. A launcher that
// carries pictures for screens scaled to 150 % or 200 % (IDB_SPLASH_150, IDB_SPLASH_200) declares
// itself DPI-aware and shows the picture of the scale closest to the screen's, in a window and with a
// text scaled alike; every other launcher stays as it is, and Windows scales it. It answers its
// messages whenever its thread waits (see message_pump.h) and then shows what the fade drew, also
// after it was covered: the "Static" class never draws its own content into it.
constexpr int SPLASH_WIDTH = 400;
constexpr int SPLASH_HEIGHT = 250;
constexpr DWORD SPLASH_STEP_DELAY_MS = 100;

// The picture a splash shows, and the scale, in percent, of its window.
struct SplashPicture {
  int scale = 100;
  WORD id = IDB_SPLASH;
};

// The picture `instance` carries for the scale closest to `screenScale` (percent): IDB_SPLASH at
// 100 % unless it carries IDB_SPLASH_150 or IDB_SPLASH_200; a tie goes to the larger picture.
SplashPicture ClosestSplashPicture(HINSTANCE instance, int screenScale);

// Creates, centres and shows the window on top of the others without activating it, and fades the
// bitmap in, answering the window's messages in
// the pauses; returns once the fade is done. Returns the handle window creation gave, null when no
// window could be made (nothing else is tried then).
HWND CreateSplashWindow(HINSTANCE instance);

// Moves the window to the centre of the screen and the top of the Z order, without resizing or
// activating it.
void CenterOnScreen(HWND window);

// Where CenterOnScreen puts a window of `rect` on a screen of the given size: the halves of the
// differences, truncated toward zero (a screen 397 wide gives -1 for a 400-wide window).
POINT CenteredPosition(int screenWidth, int screenHeight, const RECT& rect);

// How the fade pauses after a blend step: for `milliseconds`, answering the thread's messages.
using PauseFunction = void (*)(DWORD milliseconds);

// Blends `picture` (IDB_SPLASH unless given) onto the window ten times with constant alpha 0, 10, ..., 90, calling `pause`
// with `stepDelay` after each. AlphaBlend is looked up in `blendLibrary` of the system directory
// only; when it is not found, or the bitmap cannot be loaded, nothing is drawn and nothing waits.
void FadeInSplash(HINSTANCE instance, HWND window, DWORD stepDelay, const char* blendLibrary = "Msimg32.dll",
                  PauseFunction pause = PauseAnsweringMessages, SplashPicture picture = SplashPicture{});
