// spawn_timer (Windows): how long a program takes from CreateProcessA to the moment the probe it
// (or its setup) starts records as its start. Starts PROGRAM with the literal command line given,
// waits for it to end, reads the probe record, and prints the interval in milliseconds.
//
//   spawn_timer PROGRAM RECORD_FILE COMMAND_LINE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::uint64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);  // the clock the probe records its start with
  return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

// The probe's "started" value: 100 ns units since 1601.
bool ProbeStart(const char* record, std::uint64_t& started) {
  std::ifstream in(record, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("started ", 0) != 0) continue;
    started = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: spawn_timer PROGRAM RECORD_FILE COMMAND_LINE\n", stderr);
    return 2;
  }
  DeleteFileA(argv[2]);
  std::string commandLine = argv[3];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::uint64_t before = Now();
  if (!CreateProcessA(argv[1], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "spawn_timer: cannot start %s\n", argv[1]);
    return 1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::uint64_t started = 0;
  if (!ProbeStart(argv[2], started)) {
    std::fprintf(stderr, "spawn_timer: no probe record in %s\n", argv[2]);
    return 1;
  }
  std::printf("%.3f\n", (static_cast<double>(started) - static_cast<double>(before)) / 1e4);
  return 0;
}
