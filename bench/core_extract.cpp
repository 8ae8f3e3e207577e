// bench_core: the launcher's unpacking work on its own, natively: DecodePackage of a package file
// into a bundle file, then ExtractBundle of that into a folder. Prints the wall time of the two in
// seconds; exits 0 when extraction ended with EXIT_OK.
//
//   bench_core PACKAGE_FILE BUNDLE_FILE EXTRACTION_FOLDER
#include <chrono>
#include <cstdio>

#include "decode_package.h"
#include "exit_codes.h"
#include "extract_bundle.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bench_core PACKAGE_FILE BUNDLE_FILE EXTRACTION_FOLDER\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  DecodePackage(argv[1], argv[2]);
  char launchPath[PATH_BUFFER_SIZE] = {};
  const int result = ExtractBundle(argv[2], argv[3], launchPath);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", elapsed.count());
  if (result != EXIT_OK) {
    std::fprintf(stderr, "bench_core: extraction ended with %d\n", result);
    return 1;
  }
  return 0;
}
