#pragma once

#include <cstdint>
#include <vector>

#include "image_pieces.h"
#include "resource_section.h"
#include "resource_tree.h"

// The launcher's package resource: "PACKAGE" 105.
inline ResourceKey PackageType() { return ResourceKey::Name(u"PACKAGE"); }
constexpr std::uint16_t PACKAGE_ID = 105;

// Makes `package` (read from its file when the launcher is written) the "PACKAGE" 105 resource
// among `items`, language neutral, code page 1252, in place of any package they held.
void SetPackage(std::vector<ResourceItem>& items, const ExternalData& package);
