// CommandLineTail on any bytes: the tail lies inside the command line, at or before its end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "fuzz_area.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the code page's lead bytes: those from its value up (none below 0x80,
  // as in a single-byte code page).
  static unsigned char leadFrom;
  leadFrom = data[0] < 0x80 ? 0xFF : data[0];
  std::vector<char> line(data + 1, data + size);
  line.push_back('\0');
  const std::size_t length = std::strlen(line.data());
  const char* tail = CommandLineTail(line.data(), [](unsigned char b) { return b >= leadFrom && leadFrom != 0xFF; });
  if (tail < line.data() || tail > line.data() + length) FuzzArea::Fail("the tail is outside the command line");
  return 0;
}
