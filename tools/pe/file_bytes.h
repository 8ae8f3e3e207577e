#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Reads a whole file; false when it cannot be read. A narrow path is opened as the C runtime
// opens it (the system's code page on Windows); a filesystem path by its own characters.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);
bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

// Renames `from` over `to`, replacing it; false when that fails.
bool MoveOver(const std::string& from, const std::string& to);

// Writes `bytes` to a file beside `path`, then renames it over `path`, so a reader never sees a
// half-written file and a failure leaves `path` as it was. False when any step fails.
bool ReplaceFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
