/*
 * Turns the command line's files into a bundle archive that is produced as a stream.
 * ReadBundleInput checks each file's name and size once and adds up the archive's length.
 * BundleStream then hands out the archive bytes on demand and reads each file only when its turn
 * comes. The archive is a 15-byte header ("HEN", entry count, the value 1, launch index). After
 * it, each entry has a 32-bit name length, the name, a 32-bit data size and the data. Sizes are
 * fixed before streaming, so a file that shrinks or grows in between is reported through the
 * stream's error rather than written with a wrong size.
 */
#include "bundle_input.h"

#include <algorithm>
#include <set>

#include "entry_name.h"
#include "file_bytes.h"
#include "little_endian.h"
#include "name_rules.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t ENTRY_FIELDS_SIZE = 8;  // name length and data size
// The 3 bytes of "HEN" plus three 32-bit fields (entry count, launch flag, launch index) make 3 +
// 12 = 15, as the BundleStream constructor writes them.
constexpr std::uint64_t HEADER_SIZE = 15;

// When the only operand is a folder, this takes the regular files directly in it, without
// subfolders, sorted by their narrowed names. Otherwise every operand must itself be a regular
// file, and the first that is not ends the listing with an error and no files. An empty folder
// yields no files and no error, which the caller reports.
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

  // The keys are case-folded names, so Setup.exe and SETUP.EXE count as one file, as Windows would
  // have them.
  std::set<std::string> seen;
  // Worked size: a.txt (10 bytes) and run.exe (100 bytes) give 15 + (8 + 5 + 10) + (8 + 7 + 100) =
  // 153.
  out.bundleSize = HEADER_SIZE;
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
    std::error_code sizeError;
    const std::uint64_t size = fs::file_size(path, sizeError);
    if (sizeError) return path.string() + ": cannot be read";
    out.bundleSize += ENTRY_FIELDS_SIZE + name.size() + size;
    // The sum is checked after each addition. This keeps the 64-bit sum far from overflow, and it
    // means every 32-bit field the stream later writes, each entry's size included, holds its
    // value.
    if (out.bundleSize > UINT32_MAX)
      return path.string() + ": the bundle would reach " + std::to_string(out.bundleSize) +
             " bytes; a launcher carries less than 4 GiB";
    // This is an exact match, letter case included, unlike the duplicate check. Since duplicates
    // are refused, at most one entry can match.
    if (name == launchName) out.launchIndex = static_cast<int>(out.files.size());
    out.files.push_back(InputEntry{name, path, size});
  }
  // launchIndex is expected to come in negative, and it only becomes an index when a name matched.
  if (out.launchIndex < 0) return "the launch entry " + launchName + " is not among the files";
  return {};
}

// pending_ holds the bytes not yet handed out: first the header, later each entry's fields.
BundleStream::BundleStream(const BundleInput& input) : input_(input) {
  pending_.assign({'H', 'E', 'N'});
  AppendU32(pending_, static_cast<std::uint32_t>(input.files.size()));
  AppendU32(pending_, 1);
  AppendU32(pending_, static_cast<std::uint32_t>(input.launchIndex));
}

// Stages the fields of entry next_ and opens its file. Read calls it only once the previous
// entry's data is used up. clear() drops any failure or end-of-file state the previous file left,
// so the check after open() sees this open alone.
bool BundleStream::StartEntry() {
  const InputEntry& entry = input_.files[next_++];
  pending_.clear();
  pendingAt_ = 0;
  AppendU32(pending_, static_cast<std::uint32_t>(entry.name.size()));
  pending_.insert(pending_.end(), entry.name.begin(), entry.name.end());
  // The cast holds because ReadBundleInput kept the whole archive, this size included, at or below
  // UINT32_MAX.
  AppendU32(pending_, static_cast<std::uint32_t>(entry.size));
  file_.close();
  file_.clear();
  file_.open(entry.path, std::ios::binary);
  if (!file_) {
    error_ = entry.path.string() + ": cannot be read";
    return false;
  }
  fileLeft_ = entry.size;
  return true;
}

// Fills up to capacity bytes, in turn from the staged fields, then the current file, then the next
// entry, and returns how many it gave. Fewer than capacity means the archive is over or error_ was
// set, and the caller must tell which through Error(). With capacity 10, the first call gives 10
// of the 15 header bytes, and the next call starts with the other 5.
std::size_t BundleStream::Read(std::uint8_t* buffer, std::size_t capacity) {
  std::size_t given = 0;
  while (given < capacity && error_.empty()) {
    if (pendingAt_ < pending_.size()) {
      const std::size_t count = std::min(capacity - given, pending_.size() - pendingAt_);
      std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_), count, buffer + given);
      pendingAt_ += count;
      given += count;
    } else if (fileLeft_ > 0) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - given, fileLeft_));
      file_.read(reinterpret_cast<char*>(buffer + given), static_cast<std::streamsize>(count));
      const auto got = static_cast<std::size_t>(file_.gcount());
      given += got;
      fileLeft_ -= got;
      // A gcount short of count means the file ended before the size ReadBundleInput measured.
      if (got != count) error_ = input_.files[next_ - 1].path.string() + ": it became shorter while it was read";
    } else {
      // Once the measured size has been read, one more byte means the file grew, and the extra
      // bytes would be missing from the archive.
      if (next_ > 0 && file_.is_open() && file_.peek() != std::ifstream::traits_type::eof())
        error_ = input_.files[next_ - 1].path.string() + ": it grew while it was read";
      if (!error_.empty() || next_ == input_.files.size()) break;
      if (!StartEntry()) break;
    }
  }
  return given;
}
