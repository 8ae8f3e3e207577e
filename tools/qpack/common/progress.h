#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "decode_package.h"

// A progress bar on standard error for long compressions and decompressions: percentage and
// throughput, redrawn at most ten times a second. It draws only when standard error is a terminal
// and it was not asked to be quiet.
class ProgressBar : public DecodeProgress {
 public:
  ProgressBar(std::string label, bool quiet);
  ~ProgressBar();

  void Update(std::uint64_t done, std::uint64_t total);
  void Report(std::uint64_t decoded, std::uint64_t declared) override { Update(decoded, declared); }

 private:
  void Draw(std::uint64_t done, std::uint64_t total);

  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};
