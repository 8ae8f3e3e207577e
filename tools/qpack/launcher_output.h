#pragma once

#include <cstdint>
#include <string>

#include "arguments.h"
#include "image_pieces.h"
#include "launcher_image.h"

// Writes the copy of `launcher` laid out in `pieces` to `output`: beside it first, signed there
// when the command line gives a certificate (--certificate, --key, --description), then renamed
// over it, so the output is whole or untouched; `launcher` is let go before the rename, so that
// the output may be the launcher itself. Returns QPACK_OK or the exit code after a message.
int WriteLauncherOutput(const ImagePieces& pieces, LauncherImage& launcher, const Arguments& arguments,
                        const std::string& output);
