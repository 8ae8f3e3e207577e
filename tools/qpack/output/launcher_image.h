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
