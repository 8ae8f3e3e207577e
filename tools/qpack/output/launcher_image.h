#pragma once

#include <string>
#include <vector>

#include "image_pieces.h"
#include "pe_image.h"
#include "random_access.h"
#include "resource_section.h"

// A launcher executable opened for rewriting: its headers in memory and the rest read from the
// file where needed, so that a launcher that already carries a package of any size is rewritten
// in little memory.
struct LauncherImage {
  std::string path;
  FileAccess file;
  PeImage image;
};

// Opens `path` and checks that it is a launcher of this project: a Windows GUI program carrying the
// splash bitmap 106, the icon group 101 and a version block, as the launcher's build makes it.
// Returns an empty string, or the fault (naming what is missing).
std::string OpenLauncher(const std::string& path, LauncherImage& launcher);

// The launcher's resources; a package among them stays in the file until it is written.
std::string CollectLauncherResources(const LauncherImage& launcher, std::vector<ResourceItem>& items);

// Lays out in `out` a copy of the launcher whose resources are exactly `items` (see
// ReplaceResourcesInPieces). `certificateRemoved` tells whether a signature had to be dropped.
std::string LayOutLauncher(const LauncherImage& launcher, const std::vector<ResourceItem>& items, ImagePieces& out,
                           bool& certificateRemoved);

// The largest image Windows' loader is taken to map: 1.8 GB. Measured: the i686 launcher with a
// 2.15 GB package does not start under Wine (1.9 GB does), and Windows maps no image over about
// 1.9-1.95 GB of either width (toolchains split debug symbols off, and runtimes that embed their
// payload as a resource break, between 1.2 and 2.14 GB); 1.8 GB keeps 100 MB below the smallest of
// those sizes.
constexpr std::uint64_t MAX_LOADABLE_IMAGE = 1'800'000'000;

// The image size (SizeOfImage) of a laid-out launcher, from its first piece, which holds its
// headers; 0 when they do not say.
std::uint64_t ImageSizeOf(const ImagePieces& pieces);

// Why Windows would not load a launcher whose image is `imageSize` bytes, and what helps; empty
// when it would.
std::string TooLargeToLoad(std::uint64_t imageSize);
