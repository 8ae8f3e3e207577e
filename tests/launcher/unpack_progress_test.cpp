// The progress bar as the unpacking feeds it: positions reported from the thread that writes the
// bundle reach the control on the window's own thread, and once the unpacking has ended the control
// shows the last one, whatever the sizes.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "progress_bar.h"
#include "unpack_progress.h"

namespace {

constexpr std::uint64_t GIB = 1ull << 30;

struct PositionCase {
  std::uint64_t done, total;
  int position;
};

TEST(ProgressPositions, AreTheShareOfTheRangeAtAnySize) {
  for (const PositionCase& c : {PositionCase{0, 3, 0}, PositionCase{1, 3, 333}, PositionCase{2, 3, 666},
                                PositionCase{3, 3, 1000}, PositionCase{0, 0, 1000}, PositionCase{5 * GIB, 6 * GIB, 833},
                                PositionCase{4 * GIB - 2, 4 * GIB - 1, 999}, PositionCase{7, 5, 1000}})
    EXPECT_EQ(ProgressPosition(c.done, c.total), c.position) << c.done << " of " << c.total;
}

// A window as the splash is, never shown, with the bar over its bottom.
class ProgressBars : public ::testing::Test {
 protected:
  ProgressBars()
      : window_(CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 400, 250, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr)),
        bar_(window_ != nullptr ? AddProgressBar(window_) : nullptr) {}
  ~ProgressBars() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  int Position() const { return static_cast<int>(SendMessageA(bar_, PBM_GETPOS, 0, 0)); }

  HWND window_;
  HWND bar_;
};

TEST_F(ProgressBars, AreTheStandardControlAcrossTheBottomOfTheSplash) {
  ASSERT_NE(bar_, nullptr);
  char className[32] = {};
  GetClassNameA(bar_, className, sizeof className);
  EXPECT_STREQ(className, PROGRESS_CLASSA);
  EXPECT_EQ(GetParent(bar_), window_);
  EXPECT_EQ(SendMessageA(bar_, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageA(bar_, PBM_GETRANGE, FALSE, 0), PROGRESS_RANGE);
  EXPECT_EQ(Position(), 0);
  RECT place{};
  GetWindowRect(bar_, &place);
  MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, PROGRESS_MARGIN);
  EXPECT_EQ(place.right, 400 - PROGRESS_MARGIN);
  EXPECT_EQ(place.bottom, 250 - PROGRESS_MARGIN);
  EXPECT_EQ(place.bottom - place.top, PROGRESS_HEIGHT);
  EXPECT_NE(GetWindowLongPtrA(window_, GWL_STYLE) & WS_CLIPCHILDREN, 0) << "the picture is never painted over it";
}

// The writer's thread never waits for the window: its positions wait in the window's queue until
// the window's thread answers its messages, and Settle shows the last one at once.
TEST_F(ProgressBars, ShowTheLastPositionTheWritersThreadReported) {
  ASSERT_NE(bar_, nullptr);
  UnpackProgress progress(bar_);
  const std::uint64_t total = 4 * GIB + 12345;  // past 4 GiB
  std::thread writer([&] {
    for (std::uint64_t done = 0; done < total; done += 64ull << 20) progress.Report(done, total);
    progress.Report(total, total);
  });
  writer.join();
  EXPECT_EQ(Position(), 0) << "nothing shown before the window's thread answers";
  progress.Settle();
  EXPECT_EQ(Position(), PROGRESS_RANGE);
  // The positions still waiting are shown in the order reported, the last one last.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  EXPECT_EQ(Position(), PROGRESS_RANGE);

  // A pass that starts over (the package decoded again) starts from the beginning.
  progress.Report(GIB, 4 * GIB);
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  EXPECT_EQ(Position(), 250);
}

}  // namespace
