#pragma once

#include <string>
#include <vector>

// How a program qpack starts is wired: where its output goes, what it reads, whether it may reach
// the user's terminal.
struct ProgramIo {
  std::string output;      // a file for its standard output and error; empty: ours
  std::string input;       // what its standard input holds (at most 4 KiB); an empty input otherwise
  bool detached = false;   // without a terminal or console: nothing can be prompted for, so
                           // nothing waits for an answer that never comes
};

// Runs `argv[0]` (looked up on PATH) with those arguments, without a shell, and waits for it.
// Returns its exit code, or -1 when it could not be started or did not end normally.
int RunProgram(const std::vector<std::string>& argv, const ProgramIo& io = {});

// Runs `command` through the platform's shell (/bin/sh -c, or cmd.exe /d /s /c on Windows) and
// waits for it, as RunProgram does.
int RunShellCommand(const std::string& command, const ProgramIo& io = {});
