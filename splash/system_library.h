#pragma once

#include <windows.h>

// Loads a library from the system directory by its full path, so that a DLL of the same name beside
// the launcher (in a downloads folder, say) is never the one loaded. Null when the path does not fit
// or the library cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);
