/*
 * Gathers the command line's files into a BundleInput, checking names, uniqueness and total size
 * before any content is read, then streams the bundle archive from that list. ReadBundleInput
 * fills `out` with the entries, the running archive size and the launch entry's index.
 * BundleStream then hands out the 15-byte header and, for each entry, its name length, name, size
 * and file bytes, opening each file only when its turn comes. The stream keeps a reference to the
 * BundleInput, which must therefore outlive it.
 */
#include "bundle_input.h"

#include <algorithm>
#include <set>

#include "entry_name.h"
#include "little_endian.h"
#include "name_rules.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t ENTRY_FIELDS_SIZE = 8;  // name length and data size
// The header is "HEN" followed by three 32-bit words: the entry count, the launch flag and the
// launch index.
constexpr std::uint64_t HEADER_SIZE = 15;

// What a folder entry is when it is not a file the bundle can hold; empty for a regular file (or a
// link to one, taken as the file it leads to).
std::string NotAFile(const fs::directory_entry& entry) {
  std::error_code error;
  // status follows links, so a link to a regular file counts as that file.
  const fs::file_status target = entry.status(error);
  if (fs::is_regular_file(target)) return {};
  if (entry.is_symlink(error)) return fs::exists(target) ? "a link to something other than a file" : "a link that leads nowhere";
  if (fs::is_directory(target)) return "a folder";
  if (fs::is_fifo(target)) return "a FIFO";
  if (fs::is_socket(target)) return "a socket";
  if (fs::is_block_file(target) || fs::is_character_file(target)) return "a device";
  return "not a regular file";
}

constexpr std::size_t NAMED_REFUSALS = 5;

// A folder's regular files. A bundle holds files only: anything else in the folder is refused (it
// would be lost without a word), named in `error`, up to five, then a count.
std::vector<fs::path> ListFolder(const fs::path& folder, std::string& error) {
  std::vector<fs::path> files;
  std::vector<std::string> refused;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string what = NotAFile(entry);
    if (what.empty()) files.push_back(entry.path());
    else refused.push_back(entry.path().filename().string() + " (" + what + ")");
  }
  if (!refused.empty()) {
    // Sorting makes the message the same whatever order the directory iterator yields.
    std::sort(refused.begin(), refused.end());
    error = folder.string() + ": holds what a bundle cannot: ";
    // With 7 refused entries, the first five are named and the message adds " and 2 more".
    for (std::size_t i = 0; i < refused.size() && i < NAMED_REFUSALS; ++i) error += (i ? ", " : "") + refused[i];
    if (refused.size() > NAMED_REFUSALS) error += " and " + std::to_string(refused.size() - NAMED_REFUSALS) + " more";
    error += "; a bundle holds files only, side by side";
    return {};
  }
  return files;
}

std::vector<fs::path> ListInputs(const std::vector<std::string>& inputs, bool& folder, std::string& error) {
  // Only a single argument that is a folder is listed as a folder. Several folders, or a folder
  // among files, fail the regular-file check below.
  folder = inputs.size() == 1 && fs::is_directory(inputs[0]);
  if (folder) return ListFolder(inputs[0], error);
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

std::string ReadBundleInput(const std::vector<std::string>& inputs, const std::string& launchName,
                            const CodePage& codePage, BundleInput& out) {
  std::string error;
  bool folder = false;
  const std::vector<fs::path> paths = ListInputs(inputs, folder, error);
  if (!error.empty()) return error;
  // An empty folder reaches this point with no error and no files.
  if (paths.empty()) return "no files to bundle";

  std::set<std::u16string> seen;
  // The total starts with the header and grows by each entry's fields, name and data. It is
  // checked against 4 GiB after every file, so the 64-bit sum cannot wrap.
  out.bundleSize = HEADER_SIZE;
  for (const fs::path& path : paths) {
    std::string name;
    if (!codePage.Encode(path, name)) {
      return path.string() + ": code page " + std::to_string(codePage.Number()) +
             " cannot spell this name, and the launcher stores names in it (another one with --codepage N)";
    }
    if (EndsInDotOrBlank(name))
      return path.string() + ": Windows drops a name's trailing dots and blanks, so this file would be written as another";
    if (!IsSafeEntryName(name, codePage)) {
      return path.string() + ": the name cannot be a bare file name on Windows (1 to 259 bytes, no \\ / : * ? \" < > |, "
                             "no control characters, not . or .., not a device name such as CON, NUL or COM¹)";
    }
    // Duplicates are found by the case-folded file name of the path, not by the encoded name.
    if (!seen.insert(FoldCase(path.filename())).second)
      return path.string() + ": a second file named " + path.filename().string() + " (letter case ignored, as Windows does)";
    std::error_code sizeError;
    const std::uint64_t size = fs::file_size(path, sizeError);
    if (sizeError) return path.string() + ": cannot be read: " + sizeError.message();
    // A file stored as "a.txt" with 100 bytes adds 8 + 5 + 100 = 113 bytes.
    out.bundleSize += ENTRY_FIELDS_SIZE + name.size() + size;
    if (out.bundleSize > UINT32_MAX)
      return path.string() + ": the bundle would reach " + std::to_string(out.bundleSize) +
             " bytes; a launcher carries less than 4 GiB";
    out.files.push_back(InputEntry{name, path, size});
  }
  // A folder's files go in by their stored names, so that every system makes the same bundle.
  if (folder) {
    // The comparison is on the encoded name bytes, so the order does not depend on the file
    // system's listing. A list of files keeps the order it was given in.
    std::sort(out.files.begin(), out.files.end(),
              [](const InputEntry& a, const InputEntry& b) { return a.name < b.name; });
  }
  // The launch entry is named as the command line names files, its letter case as Windows takes it.
  const std::u16string launch = FoldCase(fs::path(launchName));
  // The launch entry is looked up after sorting, so its index matches the final order. Names are
  // already unique when case is folded, so at most one file matches.
  for (std::size_t i = 0; i < out.files.size(); ++i)
    if (FoldCase(out.files[i].path.filename()) == launch) out.launchIndex = static_cast<int>(i);
  if (out.launchIndex < 0) return "the launch entry " + launchName + " is not among the files";
  return {};
}

// The header holds the entry count, a launch flag of 1 and the launch index, as AppendU32 writes
// them.
BundleStream::BundleStream(const BundleInput& input) : input_(input) {
  pending_.assign({'H', 'E', 'N'});
  AppendU32(pending_, static_cast<std::uint32_t>(input.files.size()));
  AppendU32(pending_, 1);
  AppendU32(pending_, static_cast<std::uint32_t>(input.launchIndex));
}

bool BundleStream::StartEntry() {
  // Read calls this only after the previous entry's fields and bytes are all handed out, and it
  // replaces pending_ with this entry's fields.
  const InputEntry& entry = input_.files[next_++];
  pending_.clear();
  pendingAt_ = 0;
  AppendU32(pending_, static_cast<std::uint32_t>(entry.name.size()));
  pending_.insert(pending_.end(), entry.name.begin(), entry.name.end());
  // The size recorded at gathering time is written, not measured again; Read checks the file
  // against it.
  AppendU32(pending_, static_cast<std::uint32_t>(entry.size));
  file_.close();
  // clear resets the eof and fail flags left by the previous file, so that the open and later
  // reads work.
  file_.clear();
  file_.open(entry.path, std::ios::binary);
  if (!file_) {
    error_ = entry.path.string() + ": cannot be read";
    return false;
  }
  fileLeft_ = entry.size;
  return true;
}

std::size_t BundleStream::Read(std::uint8_t* buffer, std::size_t capacity) {
  std::size_t given = 0;
  // The loop runs until the buffer is full, an error is set or every entry is done. A short return
  // therefore means the end or an error, which Error() tells apart.
  while (given < capacity && error_.empty()) {
    if (pendingAt_ < pending_.size()) {
      const std::size_t count = std::min(capacity - given, pending_.size() - pendingAt_);
      std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_), count, buffer + given);
      pendingAt_ += count;
      given += count;
    } else if (fileLeft_ > 0) {
      // No more than the entry's remaining recorded size is read, which leaves any extra bytes for
      // the growth check below.
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - given, fileLeft_));
      file_.read(reinterpret_cast<char*>(buffer + given), static_cast<std::streamsize>(count));
      const auto got = static_cast<std::size_t>(file_.gcount());
      given += got;
      fileLeft_ -= got;
      if (got != count) error_ = input_.files[next_ - 1].path.string() + ": it became shorter while it was read";
    } else {
      // Once all the entry's recorded bytes are read, one more byte means the file grew after it
      // was gathered. The next_ > 0 test skips this check right after the header.
      if (next_ > 0 && file_.is_open() && file_.peek() != std::ifstream::traits_type::eof())
        error_ = input_.files[next_ - 1].path.string() + ": it grew while it was read";
      // The stream ends here once every entry is out, without starting another.
      if (!error_.empty() || next_ == input_.files.size()) break;
      if (!StartEntry()) break;
    }
  }
  return given;
}
