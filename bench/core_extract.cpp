// bench_core: the launcher's unpacking work on its own, natively: the package file decoded into a
// bundle file while its entries are extracted into a folder, as the launcher's pipeline does it
// (UnpackPackageFile). Prints the wall time in seconds; exits 0 when extraction ended with EXIT_OK.
//
//   bench_core PACKAGE_FILE BUNDLE_FILE EXTRACTION_FOLDER
#include <chrono>
#include <cstdio>

#include "exit_codes.h"
#include "file_streams.h"
#include "stream_entry_files.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bench_core PACKAGE_FILE BUNDLE_FILE EXTRACTION_FOLDER\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  StreamEntryFiles files(argv[3]);
  char launchPath[PATH_BUFFER_SIZE] = {};
  const int result = UnpackPackageFile(argv[1], argv[2], files, WesternEuropeanCodePage(), launchPath);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", elapsed.count());
  if (result != EXIT_OK) {
    std::fprintf(stderr, "bench_core: unpacking ended with %d\n", result);
    return 1;
  }
  return 0;
}
