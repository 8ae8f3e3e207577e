#pragma once

#include <cstdio>
#include <string>

// Whether `stream` goes to a terminal.
bool IsTerminal(std::FILE* stream);

// Text shown to a person on standard output: with its control characters escaped when standard
// output is a terminal, where a name could otherwise move the cursor or clear the screen.
std::string ShownText(const std::string& text);

// Why the last failed call of the C runtime failed, as the system says it ("Permission denied").
std::string SystemReason();
