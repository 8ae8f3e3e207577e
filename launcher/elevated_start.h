#pragma once

#include <cstddef>

#include "paths.h"
#include "registered_command.h"
#include "system_calls.h"

// What an elevated run starts in place of asking the shell: the program and its whole command line.
struct ElevatedStart {
  wchar_t program[PATH_BUFFER_SIZE];
  wchar_t commandLine[COMMAND_LINE_SIZE];
};

// Builds how an elevated run starts the launch entry at `launchPath` with `parameters`, from what
// the machine registers and its own directories alone, never from the user's part of the registry
// (HKEY_CLASSES_ROOT merges HKCU\Software\Classes in, which the user may write unelevated) nor the
// user's environment:
//  - a program (.exe, .com) is started itself, its full path the program, the command line what
//    the shell builds: the path quoted, a blank and the parameters when there are any;
//  - a batch file (.bat, .cmd) by the system's own cmd.exe, /d so that no AutoRun command of the
//    user's runs first, /e:on /v:off so that the user's Command Processor values for extensions and
//    delayed expansion do not apply: "SYSTEM\cmd.exe" /d /e:on /v:off /s /c ""PATH" PARAMETERS".
//    The command processor reads the parameters itself, so parameters that hold a character it acts
//    on (& | < > ^ %, or a control character such as a line break) are refused, as is a path with a
//    percent sign: with administrator rights, nothing of the command line may run, redirect or
//    expand anything;
//  - any other type by the command HKEY_LOCAL_MACHINE\Software\Classes registers for its default
//    verb (BuildRegisteredCommand).
// False when the type has no such command, a batch file's command line is refused, or it cannot be
// built.
bool BuildElevatedStart(const SystemCalls& system, const wchar_t* launchPath, const wchar_t* parameters,
                        ElevatedStart& start);
