/*
 * Builds the launcher's file name from width and compression. For example, zstd with x86_64 gives
 * "launcher-zstd-x86_64.exe". It returns the first of three candidate paths that is a regular
 * file, normalized, or an empty string.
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
  if (GetModuleFileNameA(nullptr, path, MAX_PATH) == 0) return {};
  return fs::path(path).parent_path();
#else
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path{} : self.parent_path();
#endif
}

}  // namespace

std::string DefaultLauncher(bool x86_64, bool zstd) {
  const std::string name = std::string(zstd ? "launcher-zstd-" : "launcher-") + (x86_64 ? "x86_64.exe" : "i686.exe");
  const fs::path own = OwnDirectory();
  // A qpack in a build tree (build/<preset>/bin) finds the launchers of the Windows builds beside it.
  const fs::path candidates[] = {
      own / ".." / "share" / "qpack" / name,
      own / name,
      own / ".." / ".." / (x86_64 ? "mingw64" : "mingw32") / "bin" / (zstd ? "launcher_zstd_base.exe" : "launcher_base.exe"),
  };
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    // The error_code overload makes an unreadable candidate count as absent instead of throwing.
    if (!candidate.empty() && fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
  }
  return {};
}
