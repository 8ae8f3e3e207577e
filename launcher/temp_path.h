#pragma once

#include <windows.h>

#include "paths.h"
#include "system_calls.h"

// GetTempPathW gives at most MAX_PATH + 1 characters; a short form is never longer.
constexpr DWORD WIDE_PATH_SIZE = MAX_PATH + 2;

// The system's own temporary directory, the Temp folder of the Windows directory as the system
// tells it, without a closing backslash ("C:\Windows\Temp"), into `folder`; false, `folder` all
// zeros, when it does not fit.
bool SystemTempFolder(const SystemCalls& system, wchar_t (&folder)[WIDE_PATH_SIZE]);

// Fills the zero-filled `directory` with the directory that the run's temporary objects go into,
// ending in a backslash:
//  - an elevated run's is the system's own temporary directory, the Temp folder of the Windows
//    directory, found from the system and not from the environment: the user's TMP and TEMP are
//    the user's to change, and the user's temporary directory lets unelevated processes rename
//    and replace what lies in it;
//  - every other run's is the user's temporary directory (GetTempPathW).
// The path is spelled in the ANSI code page exactly: the path itself when it converts without
// loss, else its short (8.3) form when that does. A profile folder named in another script than
// the code page's (a Cyrillic or Chinese user name on a Western-European Windows) thus still gives a
// usable path. Returns false, leaving `directory` all zeros, when there is no such directory or no
// exact ANSI form of it fits (short names switched off on its volume, say).
bool GetAnsiTempPath(const SystemCalls& system, bool elevated, char (&directory)[PATH_BUFFER_SIZE]);

// Converts `wide` into the zero-filled `narrow` when the ANSI code page spells every character of
// it exactly and the result fits; false otherwise, leaving `narrow` all zeros.
bool ToExactAnsi(const wchar_t* wide, char (&narrow)[PATH_BUFFER_SIZE]);
