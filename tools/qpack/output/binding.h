#pragma once

#include <cstdint>
#include <vector>

#include "image_pieces.h"
#include "resource_section.h"
#include "resource_tree.h"

// The launcher's package resource: "PACKAGE" 105.
inline ResourceKey PackageType() { return ResourceKey::Name(u"PACKAGE"); }
constexpr std::uint16_t PACKAGE_ID = 105;

// The resource that makes a launcher end with its setup program's exit code: "EXITCODE" 107, which
// only such launchers carry.
inline ResourceKey ExitCodeType() { return ResourceKey::Name(u"EXITCODE"); }
constexpr std::uint16_t EXIT_CODE_ID = 107;

// The resource that makes a launcher wait for its setup program's whole process tree: "WAIT" 108,
// which only such launchers carry.
inline ResourceKey WaitType() { return ResourceKey::Name(u"WAIT"); }
constexpr std::uint16_t WAIT_ID = 108;

// The resource that makes a launcher start its setup program in its own folder: "WORKDIR" 109, which
// only such launchers carry.
inline ResourceKey WorkingDirectoryType() { return ResourceKey::Name(u"WORKDIR"); }
constexpr std::uint16_t WORKING_DIRECTORY_ID = 109;

// Makes `package` (read from its file when the launcher is written) the "PACKAGE" 105 resource
// among `items`, language neutral, code page 1252, in place of any package they held.
void SetPackage(std::vector<ResourceItem>& items, const ExternalData& package);
