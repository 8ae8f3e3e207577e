/*
 * Draws a one-line progress bar on standard error, showing percentage and throughput. The
 * constructor decides once whether drawing is on at all. Update drops calls that come too soon
 * after the last draw, and Draw rewrites the same line behind a carriage return. The destructor
 * ends that line only when something was drawn.
 */
#include "progress.h"

#include <cstdio>

#include "messages.h"

namespace {

constexpr int BAR_WIDTH = 30;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::string label, bool quiet)
    : label_(std::move(label)),
      enabled_(!quiet && IsTerminal(stderr)),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
  // The newline keeps the next message or the shell prompt off the bar's line.
  if (drawn_) std::fputc('\n', stderr);
}

void ProgressBar::Update(std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // A call with done reaching total always draws, even inside the interval, so the bar finishes at
  // 100%.
  if (done < total && now - lastDraw_ < REDRAW_INTERVAL) return;
  lastDraw_ = now;
  Draw(done, total);
}

void ProgressBar::Draw(std::uint64_t done, std::uint64_t total) {
  // With total zero the bar shows full. For example, 15 of 60 gives 0.25, so 7 of the 30 cells
  // fill (7.5 truncated) and the text reads 25%.
  const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const int filled = static_cast<int>(fraction * BAR_WIDTH);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Bytes per second divided by 1e6 gives decimal megabytes; at zero elapsed time the rate shows
  // 0.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds / 1e6 : 0.0;
  std::fprintf(stderr, "\r%s [%s%s] %3d%%  %7.1f MB/s", label_.c_str(), std::string(filled, '#').c_str(),
               std::string(BAR_WIDTH - filled, ' ').c_str(), static_cast<int>(fraction * 100), rate);
  std::fflush(stderr);
  drawn_ = true;
}
