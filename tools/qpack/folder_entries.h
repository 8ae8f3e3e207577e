#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "code_page.h"
#include "extract_bundle.h"

// How qpack's extract makes the entries' files in a folder the user gave, which may hold anything
// already. Each entry is written into a new file of its own, created exclusively under a fresh
// name in the folder (so nothing that was there, a link least of all, is written through), then
// renamed over its real name, which replaces a file or a link of that name but never follows one.
// Names are converted from the code page they are stored in.
class FolderEntries : public EntryFiles {
 public:
  FolderEntries(std::filesystem::path folder, CodePage codePage) : folder_(std::move(folder)), codePage_(codePage) {}

  std::FILE* Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) override;
  bool Finish(const char* path) override;
  void Remove(const char* path) override;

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
  std::vector<Entry> entries_;
  std::string unspellable_;
};
