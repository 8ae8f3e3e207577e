/*
 * Tests whether a stream is a terminal, escapes control characters in text bound for a terminal's
 * standard output, and words the last C library error.
 */
#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "code_page.h"

#ifdef _WIN32
#include <io.h>
#define QPACK_ISATTY _isatty
#define QPACK_FILENO _fileno
#else
#include <unistd.h>
#define QPACK_ISATTY isatty
#define QPACK_FILENO fileno
#endif

bool IsTerminal(std::FILE* stream) { return QPACK_ISATTY(QPACK_FILENO(stream)) != 0; }

std::string ShownText(const std::string& text) { return IsTerminal(stdout) ? EscapeControls(text) : text; }

std::string SystemReason() { return std::strerror(errno); }
