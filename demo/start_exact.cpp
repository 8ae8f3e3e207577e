// start_exact: starts a program with an exact process command line. Wine builds a Windows program's
// command line from the Unix arguments, quoting them its own way; the demo shows what a launcher
// started from Windows gets, so it hands the literal string to CreateProcessA itself. Waits for the
// program and exits with its exit code.
//
//   start_exact PROGRAM COMMAND_LINE
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: start_exact PROGRAM COMMAND_LINE\n", stderr);
    return 2;
  }
  std::string commandLine = argv[2];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[1], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "start_exact: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return 255;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 255;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}
