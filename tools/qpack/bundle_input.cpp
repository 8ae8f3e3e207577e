#include "bundle_input.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "entry_name.h"
#include "file_bytes.h"
#include "name_rules.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ListInputs(const std::vector<std::string>& inputs, std::string& error) {
  if (inputs.size() == 1 && fs::is_directory(inputs[0])) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(inputs[0])) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
      std::string nameA, nameB;
      NarrowFileName(a, nameA);
      NarrowFileName(b, nameB);
      return nameA < nameB;
    });
    return files;
  }
  std::vector<fs::path> files;
  for (const std::string& input : inputs) {
    if (!fs::is_regular_file(input)) {
      error = input + ": not a regular file (give one folder, or a list of files)";
      return {};
    }
    files.emplace_back(input);
  }
  return files;
}

}  // namespace

std::string ReadBundleInput(const std::vector<std::string>& inputs, const std::string& launchName, BundleInput& out) {
  std::string error;
  const std::vector<fs::path> paths = ListInputs(inputs, error);
  if (!error.empty()) return error;
  if (paths.empty()) return "no files to bundle";

  std::set<std::string> seen;
  for (const fs::path& path : paths) {
    std::string name;
    if (!NarrowFileName(path, name)) return path.string() + ": the name has characters outside the system's code page";
    if (!IsSafeEntryName(name)) {
      return path.string() + ": the name cannot be a bare file name on Windows (1 to 259 bytes, no \\ / : * ? \" < > |, "
                             "no control characters, not . or .., not a device name such as CON or NUL)";
    }
    if (EndsInDotOrBlank(name))
      return path.string() + ": Windows drops a name's trailing dots and blanks, so this file would be written as another";
    if (!seen.insert(FoldCase(name)).second) return path.string() + ": a second file named " + name + " (letter case ignored)";
    BundleFile file{name, {}};
    if (!ReadFileBytes(path, file.data)) return path.string() + ": cannot be read";
    if (name == launchName) out.launchIndex = static_cast<int>(out.files.size());
    out.files.push_back(std::move(file));
  }
  if (out.launchIndex < 0) return "the launch entry " + launchName + " is not among the files";
  return {};
}
