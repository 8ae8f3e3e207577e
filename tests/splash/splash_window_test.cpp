// The splash window in this process, on Wine's virtual screen. This program carries the
// launcher's resources, IDB_SPLASH among them.
#include "splash_window.h"

#include <gtest/gtest.h>

#include <chrono>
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
  HDC windowDc = GetDC(window);
  HDC memory = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = CreateCompatibleBitmap(windowDc, SPLASH_WIDTH, SPLASH_HEIGHT);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, SPLASH_WIDTH, SPLASH_HEIGHT, windowDc, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), SPLASH_WIDTH, -SPLASH_HEIGHT, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(SPLASH_WIDTH) * SPLASH_HEIGHT);
  GetDIBits(memory, bitmap, 0, SPLASH_HEIGHT, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, windowDc);
  return pixels;
}

// The splash bitmap's own pixels in `module`, 32-bit top-down.
std::vector<std::uint32_t> SplashPixels(HMODULE module, int& width, int& height) {
  HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_SPLASH));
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
// the pixels below the bitmap still show; the bitmap lies at the window's top-left corner, clipped.
int WorstBlendDifference(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& bitmap,
                         int bitmapWidth, int bitmapHeight) {
  double before = 1.0;
  for (int a = 0; a <= 90; a += 10) before *= (255.0 - a) / 255.0;
  const std::uint32_t background = shown[static_cast<std::size_t>(SPLASH_HEIGHT - 1) * SPLASH_WIDTH + SPLASH_WIDTH - 1];
  int worst = 0;
  for (int y = 0; y < SPLASH_HEIGHT; ++y) {
    for (int x = 0; x < SPLASH_WIDTH; ++x) {
      const std::uint32_t got = shown[static_cast<std::size_t>(y) * SPLASH_WIDTH + x];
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
