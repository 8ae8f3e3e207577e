/*
 * Makes entry files one at a time under a directory and records every path in one packed buffer so
 * RemoveAll can delete them all. Create opens a file, Write fills it, and Finish or Abandon closes
 * it.
 */
#include "stream_entry_files.h"

#include <cstdlib>
#include <cstring>

StreamEntryFiles::StreamEntryFiles(const char* directory) {
  const std::size_t length = strnlen(directory, PATH_BUFFER_SIZE);
  // A directory that fills the buffer without a terminator is not copied, which leaves directory_
  // all zeros.
  if (length < PATH_BUFFER_SIZE) std::memcpy(directory_, directory, length);
}

StreamEntryFiles::~StreamEntryFiles() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(made_);
}

bool StreamEntryFiles::Remember(const char* path) {
  const std::size_t length = std::strlen(path) + 1;
  if (madeSize_ + length > madeCapacity_) {
    // Grows to twice what the new path needs, so repeated paths cost few reallocations.
    const std::size_t capacity = (madeCapacity_ + length) * 2;
    auto* grown = static_cast<char*>(std::realloc(made_, capacity));
    if (grown == nullptr) return false;
    made_ = grown;
    madeCapacity_ = capacity;
  }
  std::memcpy(made_ + madeSize_, path, length);
  madeSize_ += length;
  return true;
}

bool StreamEntryFiles::Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) {
  // The path is recorded before the file is opened, so RemoveAll also removes a path whose open
  // failed.
  if (!ComposeEntryPath(directory_, name, path) || !Remember(path)) return false;
  std::memcpy(path_, path, PATH_BUFFER_SIZE);
  file_ = std::fopen(path_, "wb+");
  return file_ != nullptr;
}

bool StreamEntryFiles::Write(const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, file_) == count;
}

bool StreamEntryFiles::Finish() {
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  // A file whose close failed is removed rather than kept.
  if (!closed) std::remove(path_);
  return closed;
}

void StreamEntryFiles::Abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  std::remove(path_);
}

void StreamEntryFiles::RemoveAll() {
  // Steps over each stored path and its terminating zero.
  for (std::size_t at = 0; at < madeSize_; at += std::strlen(made_ + at) + 1) std::remove(made_ + at);
  madeSize_ = 0;
}
