#pragma once

#include <cstddef>

#include "paths.h"
#include "registered_command.h"
#include "system_calls.h"

// What an elevated run starts in place of asking the shell: the program and its whole command line.
struct ElevatedStart {
  char program[PATH_BUFFER_SIZE];
  char commandLine[COMMAND_LINE_SIZE];
};

// Builds how an elevated run starts the launch entry at `launchPath` with `parameters`, from what
// the machine registers and its own directories alone, never from the user's part of the registry
// (HKEY_CLASSES_ROOT merges HKCU\Software\Classes in, which the user may write unelevated) nor the
// user's environment:
//  - a program (.exe, .com) is started itself, its full path the program, the command line what
//    the shell builds: the path quoted, a blank and the parameters when there are any;
//  - a batch file (.bat, .cmd) by the system's own cmd.exe, /d so that no AutoRun command of the
//    user's runs first: "SYSTEM\cmd.exe" /d /s /c ""PATH" PARAMETERS";
//  - any other type by the command HKEY_LOCAL_MACHINE\Software\Classes registers for its default
//    verb (BuildRegisteredCommand).
// False when the type has no such command, or it cannot be built.
bool BuildElevatedStart(const SystemCalls& system, const char* launchPath, const char* parameters, ElevatedStart& start);
