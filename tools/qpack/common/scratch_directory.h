#pragma once

#include <filesystem>
#include <string>

// A fresh directory of its own, removed with everything in it when the object goes: under the
// system's temporary directory, or beside a file (in its directory, on its file system, so that
// what is made in it can be renamed over that file). Its name is new: nothing that was there
// before is written over, and nothing made in it collides with the user's files. Construction
// throws std::runtime_error saying why when no directory can be made there.
class ScratchDirectory {
 public:
  ScratchDirectory();
  explicit ScratchDirectory(const std::string& besideFile);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  // Makes the directory; returns an empty string, or why it cannot be made.
  std::string Make(const std::filesystem::path& base, const std::string& prefix);

  std::filesystem::path path_;
};
