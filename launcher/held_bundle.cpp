/*
 * Writes, cuts and reads back the bundle file through one handle; every call moves its single file
 * pointer, which Empty and ReadFromStart put back at the start.
 */
#include "held_bundle.h"

bool HeldBundle::Write(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    // A write that moves nothing ends the loop as a failure rather than looping forever.
    if (!WriteFile(file_, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

bool HeldBundle::Empty() { return ReadFromStart() && SetEndOfFile(file_) != FALSE; }

bool HeldBundle::ReadFromStart() {
  const LARGE_INTEGER start{};
  return SetFilePointerEx(file_, start, nullptr, FILE_BEGIN) != FALSE;
}

std::size_t HeldBundle::Read(std::uint8_t* buffer, std::size_t capacity) {
  DWORD got = 0;
  return ReadFile(file_, buffer, static_cast<DWORD>(capacity), &got, nullptr) ? got : 0;
}
