#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// Writes `bytes` to a file beside `path`, then renames it over `path`, so a reader never sees a
// half-written file and a failure leaves `path` as it was. False when any step fails.
bool ReplaceFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
