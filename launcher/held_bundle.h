#pragma once

#include <windows.h>

#include "unpack_pipeline.h"

// The bundle file through the handle that holds it: written from its start, emptied by cutting it
// to nothing, read back from its start.
class HeldBundle : public BundleOutput {
 public:
  explicit HeldBundle(HANDLE file) : file_(file) {}

  bool Write(const std::uint8_t* bytes, std::size_t count) override;
  bool Empty() override;
  bool ReadFromStart() override;
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;

 private:
  HANDLE file_;
};
