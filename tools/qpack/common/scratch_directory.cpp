/*
 * Makes a directory under a new random name and removes it with all its contents when the object
 * goes. Each constructor picks a base folder and a name prefix, and Make sets path_ to the first
 * name that create_directory actually made. A failure becomes an exception, so a constructed
 * object always holds a directory it made.
 */
#include "scratch_directory.h"

#include <random>
#include <stdexcept>

ScratchDirectory::ScratchDirectory() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  if (std::string error = Make(base, "qpack-"); !error.empty())
    throw std::runtime_error("cannot make a scratch directory in " + base.string() + ": " + error);
}

ScratchDirectory::ScratchDirectory(const std::string& besideFile) {
  const std::filesystem::path file(besideFile);
  // A bare name such as "out.exe" has an empty parent, so the directory becomes
  // "./.out.exe.qpack-<digits>" in the current folder.
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  if (std::string error = Make(folder, "." + file.filename().string() + ".qpack-"); !error.empty())
    throw std::runtime_error("cannot write " + besideFile + ": " + error);
}

std::string ScratchDirectory::Make(const std::filesystem::path& base, const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = base / (prefix + std::to_string(random()) + std::to_string(random()));
    // create_directory makes the directory or finds one there (false): never one already there.
    std::error_code error;
    // True means made. False with no error means the name was taken, so the loop tries another; a
    // real error ends the search.
    if (std::filesystem::create_directory(path_, error)) return {};
    if (error) return error.message();
  }
  return "every name tried is taken";
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing; anything it cannot remove stays.
  std::filesystem::remove_all(path_, ignored);
}
