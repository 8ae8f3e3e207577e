#pragma once

#include <cstdint>
#include <vector>

#include "image_pieces.h"
#include "resource_section.h"
#include "resource_tree.h"

// The launcher's package resource: "PACKAGE" 105.
inline ResourceKey PackageType() { return ResourceKey::Name(u"PACKAGE"); }
constexpr std::uint16_t PACKAGE_ID = 105;

// The resource of the launchers that carry a sliced package and decode its slices side by side:
// "SLICES" 112, its bytes "parallel". A launcher without it fails on a sliced package as on damage.
inline ResourceKey SlicesType() { return ResourceKey::Name(u"SLICES"); }
constexpr std::uint16_t SLICES_ID = 112;

// The Zstandard launcher's own resource, which it is built with: "ZSTD" 113. Only a launcher that
// carries it decodes a Zstandard package.
inline ResourceKey ZstdType() { return ResourceKey::Name(u"ZSTD"); }

// Makes `package` (read from its file when the launcher is written) the "PACKAGE" 105 resource
// among `items`, language neutral, code page 1252, in place of any package they held; with
// "SLICES" 112 beside it where it is `sliced`, and without where it is not.
void SetPackage(std::vector<ResourceItem>& items, const ExternalData& package, bool sliced);

// Whether `items` hold "SLICES" 112: the launcher decodes a sliced package.
bool CarriesSlices(const std::vector<ResourceItem>& items);

// Whether `items` hold "ZSTD" 113: the launcher decodes a Zstandard package.
bool DecodesZstd(const std::vector<ResourceItem>& items);
