#pragma once

#include <windows.h>

#include "held_handle.h"
#include "paths.h"
#include "system_calls.h"

// The temporary objects of an elevated run. Each is made anew under the protected descriptor
// (`security`), so no handle that someone opened on the name before can reach it, and is then held
// open without delete sharing, so nobody can rename or delete it and put another in its place while
// the run still relies on it.

// Opens a new file under `security` in place of the empty one that GetTempFileNameA made at `path`,
// for `access`, sharing only `share` (never delete). A name that cannot be taken over that way
// (another launcher took it between its deletion and the creation, or somebody holds it open) is
// left alone, and a fresh temporary name in `tempDirectory` is tried, up to TEMP_NAME_ATTEMPTS in
// all; `path` then holds the name in use. INVALID_HANDLE_VALUE when every attempt failed.
HANDLE RemakeProtectedFile(const SystemCalls& system, const char* tempDirectory, char (&path)[PATH_BUFFER_SIZE],
                           SECURITY_ATTRIBUTES* security, DWORD access, DWORD share);

// Holds the directory just made at `path` open (listing only, sharing reading and writing, never
// delete). False when it cannot be opened.
bool HoldDirectory(const SystemCalls& system, const char* path, HeldHandle& held);
