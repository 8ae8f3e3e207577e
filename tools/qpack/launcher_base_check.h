#pragma once

#include <string>

#include "pe_image.h"

// What an executable given to create as the launcher lacks to be a launcher base of this project:
// a Windows GUI program carrying the splash bitmap 106, the icon group 101 and a version block, as
// the launcher's build makes it. Empty when it lacks nothing; else the missing parts, listed.
std::string LauncherBaseShortcomings(const PeImage& image);
