/*
 * Test file helpers: a TempDir makes a uniquely named directory under the system temporary path
 * and deletes it with its contents on destruction, while free functions find the test program's
 * directory, write, read and list files, and produce bytes. SampleData and ProgramFiles give
 * repeatable packing input, the first from a seed alone, the second from the system's DLLs within
 * a size budget.
 */
#include "temp_dir.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif


namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  // create_directory returns false when the name already exists, so a collision tries a new name;
  // after 100 collisions the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = fs::temp_directory_path() / ("qlt-" + std::to_string(random()) + std::to_string(random() % 1000));
    if (fs::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal, such as a file still open, from throwing out
  // of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string BinaryDirectory() {
#ifdef _WIN32
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string program(path);
  return program.substr(0, program.find_last_of('\\'));
#else
  return fs::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

Bytes ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::map<std::string, Bytes> ListFiles(const fs::path& directory) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    // Only the top level is listed, keyed by file name; entries that are not regular files, such
    // as subdirectories, map to empty bytes.
    files[entry.path().filename().u8string()] = entry.is_regular_file() ? ReadBytes(entry.path()) : Bytes{};
  }
  return files;
}

Bytes SampleData(std::size_t size, std::uint32_t seed, std::size_t reach) {
  Bytes out;
  out.reserve(size);
  // The same seed and size give the same bytes on every run, the state advancing by shift-and-xor
  // steps.
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  static const std::string text = "MZ This program cannot be run in DOS mode. kernel32.dll GetProcAddress ";
  while (out.size() < size) {
    // Each run of 16 to 527 bytes is one kind: random bytes, repeated text, zeros, or a copy from
    // `reach` bytes back once that many exist (low-nibble values otherwise), mixing compressible
    // and incompressible data.
    const std::uint32_t kind = next() % 4;
    const std::size_t run = 16 + next() % 512;
    for (std::size_t i = 0; i < run && out.size() < size; ++i) {
      if (kind == 0) out.push_back(static_cast<std::uint8_t>(next()));
      else if (kind == 1) out.push_back(static_cast<std::uint8_t>(text[i % text.size()]));
      else if (kind == 2) out.push_back(0);
      else if (reach != 0 && out.size() > reach) out.push_back(out[out.size() - reach]);
      else out.push_back(static_cast<std::uint8_t>(next() & 0x0F));
    }
  }
  return out;
}

std::vector<NamedBytes> ProgramFiles(std::size_t total) {
#ifdef _WIN32
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const fs::path directory = system;
#else
  const fs::path directory = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
#endif
  std::vector<fs::path> dlls;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".dll") dlls.push_back(entry.path());
  }
  // Sorted by name so the chosen set repeats across runs; a file that would pass `total` is
  // skipped while later smaller ones may still fit, so sizes 60, 50, 30 with total 100 take 60 and
  // 30.
  std::sort(dlls.begin(), dlls.end());
  std::vector<NamedBytes> files;
  std::size_t used = 0;
  for (const fs::path& dll : dlls) {
    const auto size = static_cast<std::size_t>(fs::file_size(dll, error));
    if (error || used + size > total) continue;
    files.push_back({dll.filename().string(), ReadBytes(dll)});
    used += size;
  }
  return files;
}

}  // namespace testing_support
