#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_pieces.h"
#include "pe_image.h"
#include "resource_section.h"

// The resources of `image`, each with a copy of its data, in directory order.
std::string CollectResources(const PeImage& image, std::vector<ResourceItem>& items);

// The same for an image read through `file` (its headers in `image`): a resource of more than
// 1 MiB (a package) is not copied but stays in the file at `path`, to be copied when the new image
// is written.
std::string CollectResources(const PeImage& image, const RandomAccess& file, const std::string& path,
                             std::vector<ResourceItem>& items);

// Lays out in `out` a copy of `image` whose resource section holds exactly `items` (write it with
// WriteImagePieces, which also sets the checksum). The new section takes the old one's place (or is
// added after the last section when there is none), starting on a page boundary in the file so a
// loader can map it from the file; the sections
// after it move by the change in size, which is allowed only for discardable sections (base
// relocations, debug information) that no data directory other than the relocation one points
// into. Section headers, the data directories, SizeOfImage, SizeOfInitializedData and the symbol
// table pointer are brought up to date. A certificate table is dropped, since the change breaks any
// signature; `certificateRemoved` tells whether there was one.
//
// Returns an empty string, or why the image cannot be rewritten.
std::string ReplaceResourcesInPieces(const PeImage& image, const std::vector<ResourceItem>& items, ImagePieces& out,
                                     bool& certificateRemoved);

// The same for an image read through `file`, whose headers alone are in `image`.
std::string ReplaceResourcesInPieces(const PeImage& image, const RandomAccess& file,
                                     const std::vector<ResourceItem>& items, ImagePieces& out,
                                     bool& certificateRemoved);

// The same, written into `out` in memory with its checksum.
std::string ReplaceResources(const PeImage& image, const std::vector<ResourceItem>& items,
                             std::vector<std::uint8_t>& out, bool& certificateRemoved);
