#pragma once

#include <cstdint>
#include <string>

#include "image_pieces.h"
#include "launcher_image.h"
#include "signing.h"

// Writes the copy of `launcher` laid out in `pieces` to `output`: into a fresh directory beside it
// first, signed there as `signing` asks, then renamed over it, so the output is whole or untouched
// and no other file is touched; `launcher` is let go before the rename, so that the output may be
// the launcher itself. Returns QPACK_OK or the exit code after a message.
int WriteLauncherOutput(const ImagePieces& pieces, LauncherImage& launcher, const SigningRequest& signing,
                        const std::string& output);
