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

// How Windows starts a launch entry: with the level it asks for, and why.
struct EntryElevation {
  std::string level;   // as ProgramExecutionLevel; empty: it runs with the rights it is given
  std::string reason;  // what asks for it: "its manifest", Windows' installer detection, the installer service
};

// How Windows starts the launch entry named `name` (its bare name) whose program's manifest asks
// for `manifestLevel` (ProgramExecutionLevel of its bytes), `is32Bit` when it is a 32-bit Windows
// program:
//  - a level its manifest asks for;
//  - requireAdministrator by Windows' installer detection for a 32-bit program whose manifest asks
//    for none and whose name holds "install", "setup", "update" or "patch" (any letter case);
//  - requireAdministrator through the Windows Installer service for a package (.msi), which
//    elevates there when it installs for the machine;
//  - else nothing.
EntryElevation LaunchEntryElevation(const std::string& name, const std::string& manifestLevel, bool is32Bit);

// Whether the Windows program held by `program` (or the `size` bytes at `offset` of `file`) is a
// 32-bit one (PE32); false for anything else.
bool Is32BitProgram(const RandomAccess& program);
bool Is32BitProgram(const RandomAccess& file, std::uint64_t offset, std::uint64_t size);

// The level the launcher's own manifest among `items` requests, or an empty string.
std::string LauncherExecutionLevel(const std::vector<ResourceItem>& items);

// What a launcher of `launcherLevel` exposes of a setup program named `entry` started as `program`
// says, and the option that closes it; an empty string when the launcher asks for as much as the
// program.
std::string ElevationExposure(const std::string& entry, const EntryElevation& program, const std::string& launcherLevel);
