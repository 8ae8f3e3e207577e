#include "splash_window.h"

#include <cstring>

#include "system_library.h"

namespace {

constexpr char SPLASH_CLASS[] = "Static";
constexpr char SPLASH_TITLE[] = "Quorbel Liraset Install Wizard";
constexpr char SPLASH_TEXT[] = "Loading...";
constexpr int TEXT_X = 300;
constexpr int TEXT_Y = 180;
constexpr int FONT_HEIGHT = 20;
constexpr int SCREEN_DPI_AT_100 = 96;
constexpr BYTE ALPHA_STEP = 10;
constexpr int BLEND_STEPS = 10;

using AlphaBlendFunction = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

// What the window keeps once the fade is done: the picture it then shows, as a bitmap, in a
// property of the window.
constexpr char PICTURE_PROPERTY[] = "SplashPicture";

// The splash window's procedure in place of the "Static" class's: it never erases the window nor
// lets the class draw its text there; it paints the picture the fade left (before that, nothing).
// The class's own procedure, to which every other message goes, is asked of the class itself: a
// window property would be another process's to replace (SetProp), and with it the code this
// procedure calls.
LRESULT CALLBACK SplashProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto classProcedure = reinterpret_cast<WNDPROC>(GetClassLongPtrA(window, GCLP_WNDPROC));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC windowDc = BeginPaint(window, &paint);
      if (auto picture = static_cast<HBITMAP>(GetPropA(window, PICTURE_PROPERTY))) {
        HDC memoryDc = CreateCompatibleDC(windowDc);
        HGDIOBJ previous = SelectObject(memoryDc, picture);
        RECT area{};
        GetClientRect(window, &area);
        BitBlt(windowDc, 0, 0, area.right, area.bottom, memoryDc, 0, 0, SRCCOPY);
        SelectObject(memoryDc, previous);
        DeleteDC(memoryDc);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      if (auto picture = static_cast<HBITMAP>(RemovePropA(window, PICTURE_PROPERTY))) DeleteObject(picture);
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(classProcedure));
      break;
    default:
      break;
  }
  return CallWindowProcA(classProcedure, window, message, wParam, lParam);
}

// Takes the window's messages over from the "Static" class.
void TakeOverPainting(HWND window) {
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SplashProcedure));
}

// Keeps what the window shows now, for every later repaint.
void KeepPicture(HWND window) {
  HDC windowDc = GetDC(window);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  RECT area{};
  GetClientRect(window, &area);
  HBITMAP picture = CreateCompatibleBitmap(windowDc, area.right, area.bottom);
  if (picture != nullptr) {
    HGDIOBJ previous = SelectObject(memoryDc, picture);
    BitBlt(memoryDc, 0, 0, area.right, area.bottom, windowDc, 0, 0, SRCCOPY);
    SelectObject(memoryDc, previous);
    SetPropA(window, PICTURE_PROPERTY, picture);
  }
  DeleteDC(memoryDc);
  ReleaseDC(window, windowDc);
}

HFONT CreateSplashFont(int scale) {
  return CreateFontA(FONT_HEIGHT * scale / 100, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

bool Carries(HINSTANCE instance, WORD picture) {
  return FindResourceA(instance, MAKEINTRESOURCEA(picture), MAKEINTRESOURCEA(2)) != nullptr;  // RT_BITMAP
}

using SetProcessDpiAwareFunction = BOOL(WINAPI*)();

// The picture for this screen. A launcher that carries pictures for scaled screens first declares
// itself DPI-aware (Windows Vista onwards), so that the screen's scale is its own to meet; any other
// shows IDB_SPLASH and leaves the scaling to Windows, as always.
SplashPicture PictureForThisScreen(HINSTANCE instance) {
  if (!Carries(instance, IDB_SPLASH_150) && !Carries(instance, IDB_SPLASH_200)) return SplashPicture{};
  const auto declare = reinterpret_cast<SetProcessDpiAwareFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetProcessDPIAware")));
  if (declare == nullptr || !declare()) return SplashPicture{};
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return ClosestSplashPicture(instance, dpi * 100 / SCREEN_DPI_AT_100);
}

}  // namespace

SplashPicture ClosestSplashPicture(HINSTANCE instance, int screenScale) {
  const SplashPicture scaled[] = {SplashPicture{150, IDB_SPLASH_150}, SplashPicture{200, IDB_SPLASH_200}};
  SplashPicture closest;
  for (const SplashPicture candidate : scaled) {
    const int distance = candidate.scale > screenScale ? candidate.scale - screenScale : screenScale - candidate.scale;
    const int best = closest.scale > screenScale ? closest.scale - screenScale : screenScale - closest.scale;
    if (Carries(instance, candidate.id) && distance <= best) closest = candidate;
  }
  return closest;
}

HWND CreateSplashWindow(HINSTANCE instance) {
  const SplashPicture picture = PictureForThisScreen(instance);
  HWND window = CreateWindowExA(0, SPLASH_CLASS, SPLASH_TITLE, WS_POPUP, 0, 0, SPLASH_WIDTH * picture.scale / 100,
                                SPLASH_HEIGHT * picture.scale / 100, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return nullptr;
  CenterOnScreen(window);
  // Shown by the class (its background erased as it appears), then painted by the splash alone. It
  // is never activated: it takes no input, so the keyboard stays where the person left it, and an
  // activated window is one Wine hands to the window manager, whose withdrawal DestroyWindow then
  // awaits (two seconds without a window manager) before the setup program can start.
  ShowWindow(window, SW_SHOWNA);
  TakeOverPainting(window);
  FadeInSplash(instance, window, SPLASH_STEP_DELAY_MS, "Msimg32.dll", PauseAnsweringMessages, picture);
  KeepPicture(window);
  return window;
}

POINT CenteredPosition(int screenWidth, int screenHeight, const RECT& rect) {
  // C++ division truncates toward zero, as the placement requires.
  return POINT{(screenWidth + rect.left - rect.right) / 2, (screenHeight + rect.top - rect.bottom) / 2};
}

void CenterOnScreen(HWND window) {
  HDC screen = GetWindowDC(window);
  const int width = GetDeviceCaps(screen, HORZRES);
  const int height = GetDeviceCaps(screen, VERTRES);
  ReleaseDC(window, screen);
  RECT rect{};
  GetWindowRect(window, &rect);
  const POINT at = CenteredPosition(width, height, rect);
  SetWindowPos(window, GetActiveWindow(), at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void FadeInSplash(HINSTANCE instance, HWND window, DWORD stepDelay, const char* blendLibrary, PauseFunction pause,
                  SplashPicture picture) {
  HDC windowDc = GetDC(window);
  HDC memoryDc = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(picture.id));
  HGDIOBJ previousBitmap = bitmap ? SelectObject(memoryDc, bitmap) : nullptr;
  BITMAP size{};
  if (bitmap) GetObjectA(bitmap, sizeof size, &size);

  // The text goes into the memory image once; the font stays selected there until the context
  // is deleted, and is deleted itself last.
  HFONT font = CreateSplashFont(picture.scale);
  if (font) SelectObject(memoryDc, font);
  SetBkMode(memoryDc, TRANSPARENT);
  TextOutA(memoryDc, TEXT_X * picture.scale / 100, TEXT_Y * picture.scale / 100, SPLASH_TEXT, static_cast<int>(std::strlen(SPLASH_TEXT)));

  HMODULE library = LoadSystemLibrary(blendLibrary);
  const auto alphaBlend =
      library ? reinterpret_cast<AlphaBlendFunction>(reinterpret_cast<void*>(GetProcAddress(library, "AlphaBlend")))
              : nullptr;
  if (alphaBlend && bitmap) {
    for (int step = 0; step < BLEND_STEPS; ++step) {
      const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(ALPHA_STEP * step), 0};
      alphaBlend(windowDc, 0, 0, size.bmWidth, size.bmHeight, memoryDc, 0, 0, size.bmWidth, size.bmHeight, blend);
      pause(stepDelay);
    }
  }

  if (library) FreeLibrary(library);
  if (previousBitmap) SelectObject(memoryDc, previousBitmap);
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memoryDc);
  ReleaseDC(window, windowDc);
  if (font) DeleteObject(font);
}
