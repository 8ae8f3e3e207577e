#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "random_access.h"
#include "resource_section.h"

// Whether a launcher asks for less than its setup program: a setup program whose own manifest asks
// for administrator rights, started by a launcher that runs unelevated, is unpacked into the user's
// temporary directory, where the user's other programs can change it, or put a DLL beside it,
// before it elevates. A launcher that asks for the same rights itself unpacks into the system's
// protected folder instead.

// The execution level the manifest of the Windows program held by `program` requests
// ("requireAdministrator", "highestAvailable", "asInvoker"), or an empty string: no manifest that
// asks, or no Windows program.
std::string ProgramExecutionLevel(const RandomAccess& program);

// The same of the `size` bytes at `offset` of `file`: an entry of a bundle archive.
std::string ProgramExecutionLevel(const RandomAccess& file, std::uint64_t offset, std::uint64_t size);

// The level the launcher's own manifest among `items` requests, or an empty string.
std::string LauncherExecutionLevel(const std::vector<ResourceItem>& items);

// What a launcher of `launcherLevel` exposes of a setup program named `entry` of `programLevel`, and
// the option that closes it; an empty string when the launcher asks for as much as the program.
std::string ElevationExposure(const std::string& entry, const std::string& programLevel,
                              const std::string& launcherLevel);
