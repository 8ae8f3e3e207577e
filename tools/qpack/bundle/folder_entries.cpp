/*
 * Writes extracted entries into a folder through ".part" files with random names, then renames
 * them all to their decoded names in Publish. Create opens a part and hands back its index as the
 * path text; Write and Finish fill and close it, and Abandon drops it. Find and FileOf map that
 * index text back to the entry. The destructor removes every part that is still listed, so entries
 * not yet published leave no files behind.
 */
#include "folder_entries.h"

#include <cstdlib>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int NAME_ATTEMPTS = 100;

// Creates `file` anew, for reading and writing; nullptr when anything, a link among them, is there.
std::FILE* CreateExclusively(const fs::path& file) {
#ifdef _WIN32
  // CREATE_NEW fails if anything already exists at the name, and share mode 0 keeps other opens
  // out while the handle is held.
  HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // The handle is wrapped in a descriptor and then a FILE*, so both platforms return the same
  // stream type. When a step fails, what was opened so far is closed.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "w+b");
  if (stream == nullptr) _close(descriptor);
#else
  // O_CREAT with O_EXCL refuses any existing name, a dangling link included, and O_NOFOLLOW
  // refuses a link.
  const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (descriptor < 0) return nullptr;
  std::FILE* stream = fdopen(descriptor, "w+b");
  if (stream == nullptr) close(descriptor);
#endif
  return stream;
}

// Renames `from` over `to`: a file or a link at `to` is replaced itself, never followed.
bool RenameOver(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  return MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

FolderEntries::~FolderEntries() {
  // An entry still open is closed and its part removed before the remaining parts go.
  if (current_ != nullptr) Abandon();
  RemoveAll();
}

bool FolderEntries::Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) {
  fs::path decoded;
  if (!codePage_.Decode(std::string(name), decoded)) {
    // Only the first name that cannot be decoded is kept, for the report.
    if (unspellable_.empty()) unspellable_ = codePage_.Text(std::string(name));
    return false;
  }
  std::random_device random;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    // Each attempt draws a new random number, and Create gives up after 100 clashes.
    const fs::path part = folder_ / (".qpack-" + std::to_string(random()) + ".part");
    current_ = CreateExclusively(part);
    if (current_ == nullptr) {
      std::error_code error;
      // A failure with nothing at the name is not a clash, so another name would not help.
      if (fs::symlink_status(part, error).type() == fs::file_type::not_found) return false;  // not a name clash
      continue;
    }
    entries_.push_back(Entry{part, folder_ / decoded});
    std::memset(path, 0, sizeof path);
    // The caller gets the entry's index as decimal text, zero-filled after it, instead of a real
    // path; the first entry is "0".
    const std::string index = std::to_string(entries_.size() - 1);
    std::memcpy(path, index.c_str(), index.size());
    return true;
  }
  return false;
}

bool FolderEntries::Write(const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, current_) == count;
}

bool FolderEntries::Finish() {
  // Closing flushes buffered writes, so a write error may only show here, and the part is then
  // removed.
  const bool closed = std::fclose(current_) == 0;
  current_ = nullptr;
  if (!closed) Abandon();
  return closed;
}

void FolderEntries::Abandon() {
  if (current_ != nullptr) std::fclose(current_);
  current_ = nullptr;
  std::error_code ignored;
  // This removes the last entry, the one the latest Create added.
  fs::remove(entries_.back().part, ignored);
  entries_.pop_back();
}

void FolderEntries::RemoveAll() {
  for (const Entry& entry : entries_) {
    std::error_code ignored;
    fs::remove(entry.part, ignored);
  }
  entries_.clear();
}

bool FolderEntries::Publish() {
  // Renamed parts are gone; the ones left after a failure go with this object.
  for (const Entry& entry : entries_) {
    if (!RenameOver(entry.part, entry.final)) return false;
  }
  return true;
}

const FolderEntries::Entry* FolderEntries::Find(const char* path) const {
  char* end = nullptr;
  const unsigned long index = std::strtoul(path, &end, 10);
  // Only text that is wholly the digits of an index in range maps to an entry, so "2x" or "" give
  // nullptr.
  return end != path && *end == '\0' && index < entries_.size() ? &entries_[index] : nullptr;
}

fs::path FolderEntries::FileOf(const char* path) const {
  const Entry* entry = Find(path);
  // An index that matches no entry gives an empty path.
  return entry != nullptr ? entry->final : fs::path();
}
