// The splash window in this process, on Wine's virtual screen. This program carries the
// launcher's resources, IDB_SPLASH among them.
#include "splash_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "process_support.h"
#include "resource.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct PositionCase {
  int screenWidth, screenHeight;
  int x, y;
};

void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.screenWidth << "x" << c.screenHeight; }

class CenteredPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(CenteredPositions, HalveTheDifferenceTruncatingTowardZero) {
  const RECT created{0, 0, SPLASH_WIDTH, SPLASH_HEIGHT};
  const POINT at = CenteredPosition(GetParam().screenWidth, GetParam().screenHeight, created);
  EXPECT_EQ(at.x, GetParam().x);
  EXPECT_EQ(at.y, GetParam().y);
}

INSTANTIATE_TEST_SUITE_P(Screens, CenteredPositions,
                         ::testing::Values(PositionCase{1024, 768, 312, 259}, PositionCase{1920, 1080, 760, 415},
                                           PositionCase{400, 250, 0, 0}, PositionCase{399, 249, 0, 0},
                                           PositionCase{397, 247, -1, -1}, PositionCase{300, 100, -50, -75}));

// Reads what the window holds, as 32-bit top-down BGRA: its own pixels, read from its device
// context, not from the screen, where the system may show them a moment later than they were drawn
// (under Wine, when it next copies the window to the X server) and where another window may lie
// over them.
std::vector<std::uint32_t> CaptureWindow(HWND window) {
  RECT area{};
  GetClientRect(window, &area);
  HDC windowDc = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = CreateCompatibleBitmap(windowDc, area.right, area.bottom);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, area.right, area.bottom, windowDc, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), area.right, -area.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area.right) * area.bottom);
  GetDIBits(memory, bitmap, 0, area.bottom, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
  return pixels;
}

// The splash bitmap's own pixels in `module` (`picture` of it), 32-bit top-down.
std::vector<std::uint32_t> SplashPixels(HMODULE module, int& width, int& height, WORD picture = IDB_SPLASH) {
  HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(picture));
  BITMAP size{};
  GetObjectA(bitmap, sizeof size, &size);
  width = size.bmWidth;
  height = size.bmHeight;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  return pixels;
}

void SaveBitmap(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
  BITMAPINFOHEADER info{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 2834, 2834, 0, 0};
  const DWORD bytes = static_cast<DWORD>(pixels.size() * 4);
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof file + sizeof info + bytes), 0, 0,
                        static_cast<DWORD>(sizeof file + sizeof info)};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(pixels.data()), bytes);
}

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The largest difference, in steps of one channel, between what the window `shown` holds and the
// bitmap blended ten times (alpha 0, 10, ..., 90) over what the window showed before, which is what
// the pixels below the bitmap still show; the bitmap lies at the top-left corner of the window,
// `scale` percent of the splash's own size, clipped.
int WorstBlendDifference(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& bitmap,
                         int bitmapWidth, int bitmapHeight, int scale = 100) {
  const int width = SPLASH_WIDTH * scale / 100;
  const int height = SPLASH_HEIGHT * scale / 100;
  double before = 1.0;
  for (int a = 0; a <= 90; a += 10) before *= (255.0 - a) / 255.0;
  const std::uint32_t background = shown[static_cast<std::size_t>(height - 1) * width + width - 1];
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t got = shown[static_cast<std::size_t>(y) * width + x];
      for (int shift : {0, 8, 16}) {
        int expected = Channel(background, shift);
        if (y < bitmapHeight && x < bitmapWidth) {
          expected = static_cast<int>(std::lround(Channel(bitmap[static_cast<std::size_t>(y) * bitmapWidth + x], shift) *
                                                      (1.0 - before) +
                                                  Channel(background, shift) * before));
        }
        worst = std::max(worst, std::abs(Channel(got, shift) - expected));
      }
    }
  }
  return worst;
}

// A 24-bit .bmp file of a red-to-green gradient under a blue band: nothing like the launcher's own.
testing_support::Bytes GradientBitmapFile(int width, int height) {
  const int rowSize = (width * 3 + 3) / 4 * 4;
  testing_support::Bytes bytes;
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  bytes = {'B', 'M'};
  put(54 + rowSize * height, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  for (std::uint32_t field : {0u, 0u, 2834u, 2834u, 0u, 0u}) put(field, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool band = y >= height / 3 && y < height / 2;
      put(band ? 0xE0 : 0x20, 1);
      put(static_cast<std::uint32_t>(255 * y / height), 1);
      put(static_cast<std::uint32_t>(255 * x / width), 1);
    }
    bytes.resize(bytes.size() + static_cast<std::size_t>(rowSize - width * 3), 0);
  }
  return bytes;
}

class SplashWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    if (window_) DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

TEST_F(SplashWindow, IsACentredStaticPopupShownAfterAFadeOfAtLeastOneSecond) {
  const Clock::time_point start = Clock::now();
  window_ = CreateSplashWindow(GetModuleHandleA(nullptr));
  const double seconds = SecondsSince(start);
  ASSERT_NE(window_, nullptr) << "no window: is a display there?";
  EXPECT_GE(seconds, 1.0);

  char text[64] = {};
  GetWindowTextA(window_, text, sizeof text);
  EXPECT_STREQ(text, "Quorbel Liraset Install Wizard");
  char className[32] = {};
  GetClassNameA(window_, className, sizeof className);
  EXPECT_STREQ(className, "Static");
  // The system adds WS_CLIPSIBLINGS to every top-level window; showing it adds WS_VISIBLE.
  const auto style = static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE));
  EXPECT_EQ(style & ~static_cast<DWORD>(WS_CLIPSIBLINGS), static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(GetWindowLongPtrA(window_, GWL_EXSTYLE) & ~WS_EX_TOPMOST, 0);
  // It takes no input, so it is never activated: the keyboard stays where it was.
  EXPECT_NE(GetActiveWindow(), window_);

  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  RECT rect{};
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect.left, (width - SPLASH_WIDTH) / 2);
  EXPECT_EQ(rect.top, (height - SPLASH_HEIGHT) / 2);
  EXPECT_EQ(rect.right - rect.left, SPLASH_WIDTH);
  EXPECT_EQ(rect.bottom - rect.top, SPLASH_HEIGHT);
}

// After ten blends with alpha 0, 10, ..., 90 the bitmap stands at 1 - prod((255 - a) / 255) of
// its full strength over what the window showed before; rows below the bitmap stay as they were.
TEST_F(SplashWindow, ShowsTheBitmapBlendedTenTimesAndNothingElse) {
  window_ = CreateSplashWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(window_, nullptr);
  const std::vector<std::uint32_t> shown = CaptureWindow(window_);
  SaveBitmap(testing_support::BinaryDirectory() + "\\..\\splash-capture.bmp", shown, SPLASH_WIDTH, SPLASH_HEIGHT);

  int bitmapWidth = 0, bitmapHeight = 0;
  const std::vector<std::uint32_t> bitmap = SplashPixels(GetModuleHandleA(nullptr), bitmapWidth, bitmapHeight);
  ASSERT_EQ(bitmapWidth, 403);
  ASSERT_EQ(bitmapHeight, 142);

  double before = 1.0;
  for (int a = 0; a <= 90; a += 10) before *= (255.0 - a) / 255.0;
  ASSERT_NEAR(before, 0.1305, 0.0001);
  // Each of the ten blends rounds to whole steps: a few steps of difference at most.
  EXPECT_LE(WorstBlendDifference(shown, bitmap, bitmapWidth, bitmapHeight), 5);
}

// A launcher branded with the release's own picture (qpack brand --splash) shows that picture, at
// its own size, faded in as the launcher's own.
TEST_F(SplashWindow, ShowsABrandedPictureAtItsOwnSize) {
  const testing_support::TempDir area;
  const std::string base = testing_support::BinaryDirectory() + "\\launcher_base.exe";
  const std::string picture = area.Child("picture.bmp");
  const std::string branded = area.Child("branded.exe");
  testing_support::WriteBytes(picture, GradientBitmapFile(320, 160));
  ASSERT_EQ(RunQpack({"brand", "--quiet", "--splash", picture, "--output", branded, base}), 0);
  HMODULE module = LoadLibraryExA(branded.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);

  window_ = CreateSplashWindow(module);
  ASSERT_NE(window_, nullptr);
  const std::vector<std::uint32_t> shown = CaptureWindow(window_);
  SaveBitmap(testing_support::BinaryDirectory() + "\\..\\splash-branded-capture.bmp", shown, SPLASH_WIDTH, SPLASH_HEIGHT);
  int bitmapWidth = 0, bitmapHeight = 0;
  const std::vector<std::uint32_t> bitmap = SplashPixels(module, bitmapWidth, bitmapHeight);
  FreeLibrary(module);
  ASSERT_EQ(bitmapWidth, 320);
  ASSERT_EQ(bitmapHeight, 160);
  EXPECT_LE(WorstBlendDifference(shown, bitmap, bitmapWidth, bitmapHeight), 5);
}

// The screen's scale, as the prefix sets it for the programs started from now on (LogPixels, in
// dots per inch: 96 is 100 %), for as long as it lives; then the prefix's own again.
class ScreenScale {
 public:
  explicit ScreenScale(DWORD dpi) {
    const struct {
      HKEY root;
      const char* path;
    } places[] = {{HKEY_CURRENT_USER, "Control Panel\\Desktop"}, {HKEY_CURRENT_CONFIG, "Software\\Fonts"}};
    for (const auto& place : places) {
      HKEY key = nullptr;
      if (RegCreateKeyExA(place.root, place.path, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        continue;
      Kept kept{key};
      DWORD size = sizeof kept.value;
      kept.present = RegQueryValueExA(key, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&kept.value), &size) ==
                     ERROR_SUCCESS;
      RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
      kept_.push_back(kept);
    }
  }
  ~ScreenScale() {
    for (const Kept& kept : kept_) {
      if (kept.present) {
        RegSetValueExA(kept.key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kept.value), sizeof kept.value);
      } else {
        RegDeleteValueA(kept.key, "LogPixels");
      }
      RegCloseKey(kept.key);
    }
  }

 private:
  struct Kept {
    HKEY key;
    DWORD value = 0;
    bool present = false;
  };
  std::vector<Kept> kept_;
};

// The pictures' sizes at 100 %: each scale's picture is drawn that much larger.
constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 160;

// The part of ShowsThePictureOfTheScreensScale run in a process of its own, which reads the screen's
// scale as it starts: the splash of `launcher` shows the picture of `scale` at its own size, in a
// window of that scale.
void ShowsThePictureOfScale(HWND& window, const char* launcher, int scale) {
  HMODULE module = LoadLibraryExA(launcher, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  window = CreateSplashWindow(module);
  ASSERT_NE(window, nullptr);
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, SPLASH_WIDTH * scale / 100);
  EXPECT_EQ(rect.bottom - rect.top, SPLASH_HEIGHT * scale / 100);
  const std::vector<std::uint32_t> shown = CaptureWindow(window);
  int bitmapWidth = 0, bitmapHeight = 0;
  const std::vector<std::uint32_t> bitmap =
      SplashPixels(module, bitmapWidth, bitmapHeight, static_cast<WORD>(scale == 100 ? IDB_SPLASH : scale));
  FreeLibrary(module);
  const int expectedWidth = launcher == testing_support::BinaryDirectory() + "\\launcher_base.exe" ? 403 : PICTURE_WIDTH * scale / 100;
  EXPECT_EQ(bitmapWidth, expectedWidth);
  EXPECT_LE(WorstBlendDifference(shown, bitmap, bitmapWidth, bitmapHeight, scale), 5);
}

// On a screen scaled to 150 % (LogPixels 144), a launcher that carries pictures for 150 % and 200 %
// shows the 150 % one, at its own size, in a window of 600 x 375; the launcher's own, without them,
// is not DPI-aware and stays 400 x 250, as Windows then scales it. Each runs in a process of its own
// (this program again), started once the prefix says 144.
TEST_F(SplashWindow, ShowsThePictureOfTheScreensScale) {
  if (const char* launcher = std::getenv("SPLASH_LAUNCHER")) {
    ShowsThePictureOfScale(window_, launcher, std::atoi(std::getenv("SPLASH_SCALE")));
    return;
  }
  const testing_support::TempDir area;
  const std::string base = testing_support::BinaryDirectory() + "\\launcher_base.exe";
  const std::string scaled = area.Child("scaled.exe");
  std::vector<std::string> brand = {"brand", "--quiet", "--output", scaled};
  for (const int scale : {100, 150, 200}) {
    const std::string picture = area.Child("picture" + std::to_string(scale) + ".bmp");
    testing_support::WriteBytes(picture, GradientBitmapFile(PICTURE_WIDTH * scale / 100, PICTURE_HEIGHT * scale / 100));
    brand.insert(brand.end(), {"--splash", (scale == 100 ? "" : std::to_string(scale) + "=") + picture});
  }
  brand.push_back(base);
  ASSERT_EQ(RunQpack(brand), 0);

  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const ScreenScale screen(144);
  for (const auto& [launcher, scale] : {std::pair{scaled, 150}, std::pair{base, 100}}) {
    testing_support::SpawnRequest child{self, "splash_tests.exe --gtest_filter=SplashWindow.ShowsThePictureOfTheScreensScale",
                                        area.path(), area.path().string(),
                                        {{"SPLASH_LAUNCHER", launcher}, {"SPLASH_SCALE", std::to_string(scale)}},
                                        false, {}, true};
    EXPECT_EQ(testing_support::Spawn(child).exitCode, 0ul) << launcher << " at " << scale << " %";
  }
}

// Uncovered or repainted, the window shows what the fade drew, never the "Static" class's own
// drawing (its background and its title text).
TEST_F(SplashWindow, KeepsWhatTheFadeDrewWhenRepainted) {
  window_ = CreateSplashWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(window_, nullptr);
  const std::vector<std::uint32_t> faded = CaptureWindow(window_);
  HDC windowDc = GetDC(window_);
  const RECT all{0, 0, SPLASH_WIDTH, SPLASH_HEIGHT};
  FillRect(windowDc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(window_, windowDc);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(CaptureWindow(window_), faded);
}

// Another process at the same level may set any property of the window: none of them chooses the
// code the window's messages run (a property holding the class's procedure once did).
TEST_F(SplashWindow, RunsNoCodeAWindowPropertyNames) {
  window_ = CreateSplashWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(window_, nullptr);
  const std::vector<std::uint32_t> faded = CaptureWindow(window_);
  for (const char* name : {"SplashClassProcedure", "SplashProcedure", "ClassProcedure"}) {
    SetPropA(window_, name, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x1000)));
  }
  char title[64] = {};
  EXPECT_GT(SendMessageA(window_, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)), 0);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(CaptureWindow(window_), faded);
}

// The pauses of the fade, counted in place of waiting.
int pausesTaken = 0;
void CountPause(DWORD) { ++pausesTaken; }

TEST_F(SplashWindow, WithoutAlphaBlendDrawsNothingAndDoesNotWait) {
  window_ = CreateWindowExA(0, "Static", "fade test", WS_POPUP, 0, 0, SPLASH_WIDTH, SPLASH_HEIGHT, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window_, nullptr);
  ShowWindow(window_, SW_SHOW);
  pausesTaken = 0;
  FadeInSplash(GetModuleHandleA(nullptr), window_, SPLASH_STEP_DELAY_MS, "no-such-blend-library.dll", CountPause);
  EXPECT_EQ(pausesTaken, 0);
}

TEST_F(SplashWindow, ADllBesideTheProgramIsNotTheOneLoaded) {
  // A file named like the blend library beside this program: loading it would fail (it is no
  // DLL), so a fade that still takes its ten pauses took the system's library.
  const std::string planted = testing_support::BinaryDirectory() + "\\Msimg32.dll";
  testing_support::WriteBytes(planted, testing_support::ToBytes("not a library"));
  window_ = CreateWindowExA(0, "Static", "fade test", WS_POPUP, 0, 0, SPLASH_WIDTH, SPLASH_HEIGHT, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  pausesTaken = 0;
  FadeInSplash(GetModuleHandleA(nullptr), window_, SPLASH_STEP_DELAY_MS, "Msimg32.dll", CountPause);
  DeleteFileA(planted.c_str());
  EXPECT_EQ(pausesTaken, 10);
}

// While the launcher's thread waits, its windows answer what other threads and programs send
// them: a message sent with a time limit, as a program broadcasting a setting change sends it,
// comes back answered. (A thread that did not answer would keep the sender until its limit.)
struct Sender {
  HWND window;
  HANDLE go;
  LRESULT answered = 0;
};

DWORD WINAPI SendOnceToldTo(void* context) {
  auto* sender = static_cast<Sender*>(context);
  WaitForSingleObject(sender->go, INFINITE);
  DWORD_PTR result = 0;
  sender->answered = SendMessageTimeoutA(sender->window, WM_NULL, 0, 0, SMTO_BLOCK, 30000, &result);
  return 0;
}

TEST_F(SplashWindow, AnswersMessagesWhileItsThreadWaits) {
  window_ = CreateSplashWindow(GetModuleHandleA(nullptr));
  ASSERT_NE(window_, nullptr);
  Sender sender{window_, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, SendOnceToldTo, &sender, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  SetEvent(sender.go);
  EXPECT_TRUE(WaitAnsweringMessages(thread, INFINITE));
  EXPECT_NE(sender.answered, 0) << "the message was not answered";
  CloseHandle(thread);
  CloseHandle(sender.go);
}

}  // namespace
