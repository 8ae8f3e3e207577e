#pragma once

#include <string>
#include <vector>

// Runs `argv[0]` (looked up on PATH) with those arguments, without a shell, and waits for it.
// Returns its exit code, or -1 when it could not be started or did not end normally.
int RunProgram(const std::vector<std::string>& argv);
