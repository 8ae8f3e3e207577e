#pragma once

#include <string>
#include <vector>

#include "bundle_listing.h"
#include "input_file.h"

// One thing verify found: a fault (the launcher would fail, or do something else than meant) or a
// note (worth knowing, harmless to the launcher).
struct Finding {
  bool fault = true;
  std::string message;
};

// The extraction directory a launcher typically gets: a 20-character user name's temporary
// directory and the longest name the system makes there. Entry paths are checked against it.
constexpr const char* TYPICAL_EXTRACTION_DIRECTORY = "C:\\Users\\abcdefghijklmnopqrst\\AppData\\Local\\Temp\\vekFFFF.tmp";

// Checks everything a launcher would trip over in `input`, decoding its package stream in full into
// a scratch file (nothing of the bundle is kept in memory); `listing` tells what the bundle holds.
std::vector<Finding> Verify(const InputFile& input, DecodeProgress* progress, BundleListing& listing);
