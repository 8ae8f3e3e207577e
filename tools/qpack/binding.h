#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_pieces.h"
#include "pe_image.h"
#include "resource_tree.h"

// The launcher's package resource: "PACKAGE" 105.
inline ResourceKey PackageType() { return ResourceKey::Name(u"PACKAGE"); }
constexpr std::uint16_t PACKAGE_ID = 105;

// Lays out in `out` a copy of the launcher executable `launcher` that carries the package stream
// `package` (read from its file when the copy is written) as its "PACKAGE" 105 resource, language
// neutral, code page 1252, in place of any package it carried. Every other resource is kept byte
// for byte. Returns an empty string, or why the executable cannot take the package;
// `certificateRemoved` tells whether a signature had to be dropped.
std::string BindPackage(const PeImage& launcher, const ExternalData& package, ImagePieces& out, bool& certificateRemoved);
