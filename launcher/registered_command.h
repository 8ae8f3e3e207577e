#pragma once

#include <cstddef>

#include "paths.h"

// The longest command line Windows starts a program with, in characters, its terminating zero
// included.
constexpr std::size_t COMMAND_LINE_SIZE = 32768;

// A command as a file type registers it for a verb (C:\Windows\System32\msiexec.exe /i "%1" %*),
// made into the command that opens `file` with `parameters`, as the shell makes it, from the
// registered text and the system's own directories alone:
//  - %SystemRoot% and %windir% become `windowsDirectory`, %SystemDrive% its drive; any other
//    environment variable makes it fail, since the environment is the user's to set;
//  - %1, %0, %L and %V become the file's path, %* and %~ the parameters, %2 to %9 nothing, and %%
//    a percent sign; when no placeholder names the file, its path is appended, quoted;
//  - the program is the command's first word (quoted, or up to the first blank or tab), a full
//    path (X:\... or \\...), or else a bare name taken from `systemDirectory`, never searched for.
// Writes the program's path into `program` and the whole command into `command` (`commandSize`
// characters); false when either does not fit, the command is empty, names an unknown variable, or its
// program is a relative path.
bool BuildRegisteredCommand(const wchar_t* registered, const wchar_t* file, const wchar_t* parameters,
                            const wchar_t* windowsDirectory, const wchar_t* systemDirectory,
                            wchar_t (&program)[PATH_BUFFER_SIZE], wchar_t* command, std::size_t commandSize);
