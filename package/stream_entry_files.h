#pragma once

#include <cstdio>

#include "bundle_extractor.h"

// The launcher's own way with entry files: each is the extraction directory, a separator (none when
// the directory ends with one) and the stored name's bytes, opened with "wb+" (made, or emptied when
// there) and written through the runtime's buffered stream. A path of more than 259 characters is
// refused. The names made are kept, so that RemoveAll can take them back.
class StreamEntryFiles : public EntryFiles {
 public:
  explicit StreamEntryFiles(const char* directory);
  ~StreamEntryFiles();
  StreamEntryFiles(const StreamEntryFiles&) = delete;
  StreamEntryFiles& operator=(const StreamEntryFiles&) = delete;

  bool Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) override;
  bool Write(const std::uint8_t* bytes, std::size_t count) override;
  bool Finish() override;
  void Abandon() override;
  void RemoveAll() override;

 private:
  bool Remember(const char* path);

  char directory_[PATH_BUFFER_SIZE] = {};
  char path_[PATH_BUFFER_SIZE] = {};
  std::FILE* file_ = nullptr;
  // Every path made, each with its terminating zero, one after the other.
  char* made_ = nullptr;
  std::size_t madeSize_ = 0;
  std::size_t madeCapacity_ = 0;
};
