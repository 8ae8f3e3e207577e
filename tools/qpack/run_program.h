#pragma once

#include <string>
#include <vector>

// Runs `argv[0]` (looked up on PATH) with those arguments, without a shell, and waits for it.
// Returns its exit code, or -1 when it could not be started or did not end normally. With `output`,
// what the program prints (standard output and error) goes to that file instead of ours.
int RunProgram(const std::vector<std::string>& argv, const std::string& output = {});
