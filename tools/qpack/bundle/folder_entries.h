#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "code_page.h"
#include "extract_bundle.h"

// How qpack's extract makes the entries' files in a folder the user gave, which may hold anything
// already. Each entry is written into a new file of its own, created exclusively under a fresh
// name in the folder (so nothing that was there, a link least of all, is written through). Only
// when unpacking is over are the complete ones renamed over their real names (Publish), which
// replaces a file or a link of that name but never follows one: a package that turns out damaged
// leaves the folder as it was. Names are converted from the code page they are stored in.
class FolderEntries : public EntryFiles {
 public:
  FolderEntries(std::filesystem::path folder, CodePage codePage) : folder_(std::move(folder)), codePage_(codePage) {}
  ~FolderEntries();
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;

  bool Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) override;
  bool Write(const std::uint8_t* bytes, std::size_t count) override;
  bool Finish() override;
  void Abandon() override;
  void RemoveAll() override;

  // Renames every complete entry file over its name, in the order they were made (a later entry of
  // the same name replaces an earlier one). False when one cannot be renamed.
  bool Publish();

  // The file that stands for `path` (what Create wrote), or an empty path.
  std::filesystem::path FileOf(const char* path) const;
  // The first entry name the code page could not turn into a file name, if any.
  const std::string& Unspellable() const { return unspellable_; }

 private:
  struct Entry {
    std::filesystem::path part;   // written first
    std::filesystem::path final;  // renamed to
  };
  const Entry* Find(const char* path) const;

  std::filesystem::path folder_;
  CodePage codePage_;
  std::vector<Entry> entries_;  // the complete ones, and last the one being written
  std::FILE* current_ = nullptr;
  std::string unspellable_;
};
