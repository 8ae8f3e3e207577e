// bench_flip_survey: how the launcher's unpacking takes damage. Flips one bit of one byte of a
// package stream at a time, unpacks each damaged copy with the launcher's own code
// (UnpackPackageFile), and counts the outcomes: refused (the run would end with 9), unpacked into the
// packed files, or unpacked into damaged files (which a setup program would then have been given).
//
//   bench_flip_survey PACKAGE SPREAD TAIL [TAIL_BYTES]
//
// SPREAD flips fall evenly over the whole LZMA data, TAIL over its last TAIL_BYTES (4096).
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "file_streams.h"
#include "stream_entry_files.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<char>;

Bytes Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unpacks into `folder`; false when unpacking failed. `hash` gets a digest of every file.
bool Unpack(const fs::path& work, const Bytes& package, std::string& digest) {
  const fs::path folder = work / "out";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(work / "package", std::ios::binary).write(package.data(), static_cast<std::streamsize>(package.size()));
  std::ofstream(work / "bundle", std::ios::binary);
  StreamEntryFiles files(folder.c_str());
  char launchPath[PATH_BUFFER_SIZE] = {};
  if (UnpackPackageFile((work / "package").c_str(), (work / "bundle").c_str(), files, WesternEuropeanCodePage(),
                        launchPath) != EXIT_OK) {
    return false;
  }
  digest.clear();
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : Read(entry.path())) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    digest += entry.path().filename().string() + ":" + std::to_string(hash) + ";";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: bench_flip_survey PACKAGE SPREAD TAIL [TAIL_BYTES]\n");
    return 2;
  }
  const Bytes package = Read(argv[1]);
  const long spread = std::atol(argv[2]);
  const long tail = std::atol(argv[3]);
  const std::size_t tailBytes = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 4096;
  const fs::path work = fs::temp_directory_path() / ("flip-survey-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::string packed;
  if (!Unpack(work, package, packed)) {
    std::fprintf(stderr, "the undamaged package does not unpack\n");
    return 1;
  }
  // The package trailer, when there, is not LZMA data.
  const std::size_t end = package.size() - 8;
  std::vector<std::size_t> positions;
  for (long i = 0; i < spread; ++i) positions.push_back(13 + (end - 13) * static_cast<std::size_t>(i) / spread);
  for (long i = 0; i < tail; ++i) positions.push_back(end - tailBytes + tailBytes * static_cast<std::size_t>(i) / tail);
  int counts[2][3] = {};
  for (std::size_t i = 0; i < positions.size(); ++i) {
    Bytes damaged = package;
    damaged[positions[i]] = static_cast<char>(damaged[positions[i]] ^ (1 << (i % 8)));
    std::string digest;
    const int outcome = !Unpack(work, damaged, digest) ? 0 : digest == packed ? 1 : 2;
    ++counts[i < static_cast<std::size_t>(spread) ? 0 : 1][outcome];
  }
  fs::remove_all(work);
  std::printf("| flips | refused | unpacked, files intact | unpacked, files damaged |\n|---|---|---|---|\n");
  std::printf("| %ld over the whole data | %d | %d | %d |\n", spread, counts[0][0], counts[0][1], counts[0][2]);
  std::printf("| %ld in the last %zu bytes | %d | %d | %d |\n", tail, tailBytes, counts[1][0], counts[1][1], counts[1][2]);
  return 0;
}
