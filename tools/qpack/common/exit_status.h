#pragma once

#include <string>

// qpack's exit codes.
constexpr int QPACK_OK = 0;
constexpr int QPACK_FAULTS = 1;  // verify found faults
constexpr int QPACK_USAGE = 2;   // the command line is wrong
constexpr int QPACK_INPUT = 3;   // an input is missing, unreadable or refused
constexpr int QPACK_OUTPUT = 4;  // an output cannot be written
constexpr int QPACK_SIGN = 5;    // signing failed
constexpr int QPACK_TOO_LARGE = 6;  // the launcher would be larger than Windows loads

// Prints "qpack: <message>" on standard error and returns `code`.
int Fail(int code, const std::string& message);
