/*
 * Finds the launcher executable of the requested width. It checks three places in order (an
 * installed share folder, this program's folder, then a path set at build time) and returns the
 * first regular file, normalized.
 */
#include "default_launcher.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path OwnDirectory() {
#ifdef _WIN32
  char path[MAX_PATH] = {};
  // If the program's path cannot be found, own stays empty.
  if (GetModuleFileNameA(nullptr, path, MAX_PATH) == 0) return {};
  return fs::path(path).parent_path();
#else
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path{} : self.parent_path();
#endif
}

}  // namespace

std::string DefaultLauncher(bool x86_64) {
  const std::string name = x86_64 ? "launcher-x86_64.exe" : "launcher-i686.exe";
  const fs::path own = OwnDirectory();
  const fs::path candidates[] = {
      own / ".." / "share" / "qpack" / name,
      own / name,
      x86_64 ? fs::path(QPACK_BUILD_TREE_LAUNCHER_X86_64) : fs::path(QPACK_BUILD_TREE_LAUNCHER_I686),
  };
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    // An empty build-time path is skipped, and the error_code overload turns unreadable candidates
    // into misses instead of exceptions.
    if (!candidate.empty() && fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
  }
  return {};
}
