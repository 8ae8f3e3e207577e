#include <windows.h>

#include "command_line.h"
#include "dll_search.h"
#include "run_sequence.h"

// The Zstandard launcher links the Zstandard decoder; the other one is smaller without it.
#ifdef LAUNCHER_DECODES_ZSTD
#define CARRIED_ZSTD_DECODER DecodeZstd
#else
#define CARRIED_ZSTD_DECODER nullptr
#endif

// The start-up code's own command line is not used: it ends an unquoted name at the first byte
// above 127 and lets quotes inside the name pair up, and it passes through the ANSI code page,
// which loses every character outside it. The launcher derives its command line from the process
// command line itself, in UTF-16, as its caller wrote it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictDllSearchToSystem();
  const wchar_t* commandLine = CommandLineTail(GetCommandLineW());
  const SystemCalls system;
  return RunSequence(instance, commandLine, system, CARRIED_ZSTD_DECODER);
}
