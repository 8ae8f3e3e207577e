#pragma once

#include <string>

// The launcher executable that create binds into when none is given: the i686 one (the shipped
// launcher) or the x86_64 one; with `zstd`, the Zstandard launcher of that width. Looked for beside
// an installed qpack (../share/qpack/), beside this qpack, then in the build tree this qpack was
// built from. Empty when none is there.
std::string DefaultLauncher(bool x86_64, bool zstd);
