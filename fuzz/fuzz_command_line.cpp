// CommandLineTail on any UTF-16 units: the tail lies inside the command line, at or before its end.
#include <cstdint>
#include <vector>

#include "command_line.h"
#include "fuzz_area.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<wchar_t> line;
  for (std::size_t at = 0; at + 1 < size; at += 2) {
    const auto unit = static_cast<wchar_t>(data[at] | (data[at + 1] << 8));
    if (unit == 0) break;
    line.push_back(unit);
  }
  const std::size_t length = line.size();
  line.push_back(L'\0');
  const wchar_t* tail = CommandLineTail(line.data());
  if (tail < line.data() || tail > line.data() + length) FuzzArea::Fail("the tail is outside the command line");
  return 0;
}
