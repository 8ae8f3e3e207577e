#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The execution levels an application manifest can request.
bool IsExecutionLevel(const std::string& level);

// An application manifest that requests `level` and nothing else: Windows then starts the launcher
// at that level, instead of guessing from its name and version strings that it is an installer.
std::vector<std::uint8_t> ExecutionLevelManifest(const std::string& level);

// The level a manifest requests, or an empty string.
std::string RequestedExecutionLevel(const std::vector<std::uint8_t>& manifest);
