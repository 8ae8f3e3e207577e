#pragma once

#include "paths.h"

// Paths in the ANSI code page, as the launcher names its temporary objects and entries.

// The path's last backslash, read character by character of the code page, so that the second
// byte of a double-byte character (0x5C in "ソ" under code page 932) is never taken for one;
// nullptr when it has none.
const char* LastBackslash(const char* path);

// `path` in UTF-16 into the zero-filled `wide`; false when it is not text of the code page or does
// not fit.
bool WidenPath(const char* path, wchar_t (&wide)[PATH_BUFFER_SIZE]);
