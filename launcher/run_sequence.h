#pragma once

#include <windows.h>

#include "system_calls.h"
#include "zstd_decoder.h"

// The whole run of the launcher: splash (only for an empty command line), three temporary names
// with the prefix "vek", the package written out of IDR_PACKAGE and decoded into the bundle file
// while its entries are extracted into a fresh directory, the launch entry started through the
// shell with `commandLine` as its parameters and waited for, and the directory removed again. The
// thread answers its window's messages whenever it waits. Returns the process exit code (see
// exit_codes.h). `zstd` decodes a Zstandard package: DecodeZstd in the Zstandard launcher, null in
// the launcher that decodes LZMA alone, which ends on one as on a damaged package.
int RunSequence(HINSTANCE instance, const wchar_t* commandLine, const SystemCalls& system, FrameDecoder zstd);
