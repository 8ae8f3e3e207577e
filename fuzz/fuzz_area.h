#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A scratch directory of one fuzzing process, under the system's temporary directory, with the
// helpers every target needs. A broken expectation aborts, which libFuzzer reports as a finding.
class FuzzArea {
 public:
  FuzzArea() : path_(std::filesystem::temp_directory_path() / ("fuzz-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~FuzzArea() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string File(const char* name) const { return (path_ / name).string(); }

  void Write(const char* name, const std::uint8_t* data, std::size_t size) const {
    std::FILE* file = std::fopen(File(name).c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) Fail("cannot write the input");
  }

  static void Fail(const char* what) {
    std::fprintf(stderr, "fuzz expectation broken: %s\n", what);
    std::abort();
  }

 private:
  std::filesystem::path path_;
};
