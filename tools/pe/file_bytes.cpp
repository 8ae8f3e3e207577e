#include "file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

template <typename Path>
bool ReadWhole(const Path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || !in.seekg(0)) return false;
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  return in.gcount() == size;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) { return ReadWhole(path, bytes); }

bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) { return ReadWhole(path, bytes); }

namespace {

// Writes `bytes` to `path`, replacing what it held; false when it cannot be written in full.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

bool ReplaceFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string partial = path + ".partial";
  if (!WriteFileBytes(partial, bytes)) {
    std::remove(partial.c_str());
    return false;
  }
  if (MoveOver(partial, path)) return true;
  std::remove(partial.c_str());
  return false;
}

bool MoveOver(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // One call that replaces `to`: removing it first would lose it when the rename then fails.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // Callers tell the reason from errno, as for the C runtime's calls.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    default: errno = EACCES; break;
  }
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}
