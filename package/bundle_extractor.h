#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bundle_format.h"
#include "entry_name.h"
#include "exit_codes.h"
#include "lzma_decoder.h"
#include "paths.h"

// Where extraction puts the entries' files: the launcher's own way (stream_entry_files.h), or
// another (qpack's extract converts names and never writes through a link).
class EntryFiles {
 public:
  // Makes a new, empty file for the entry stored as `name` (a safe bare name) in place of any
  // file of that name; `path` receives its path, which the launch path takes. False when it cannot.
  virtual bool Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) = 0;
  // Appends to the file made last; false when it does not take them all.
  virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;
  // The file made last is complete: it is closed. False when it cannot be (it is then removed).
  virtual bool Finish() = 0;
  // The file made last is incomplete: it is closed and removed.
  virtual void Abandon() = 0;
  // Removes every file made so far: the entries of an extraction that must not stand.
  virtual void RemoveAll() = 0;

 protected:
  ~EntryFiles() = default;
};

// Extracts a bundle archive whose bytes come a chunk at a time, in order, the archive read once,
// forward: each entry's file is made when its name is complete and written as its data come, so
// nothing of the archive is held but the current name. The entries' names are read as characters of
// `codePage` and must be safe (IsSafeEntryName).
//
// Extraction stops at the first fault, with:
//   EXIT_BUNDLE_MAGIC  the archive does not begin with "HEN", or ends before its header, an entry
//                      or the declared number of entries is complete;
//   EXIT_ENTRY_CREATE  an entry's name is longer than 259 bytes or not a safe bare name, or its file
//                      cannot be made, written or closed in full.
// The files of the entries before stay, complete; the failing entry leaves no file. Bytes after the
// last entry are never looked at.
//
// When the archive designates an entry it holds (launchFlag non-zero, launchIndex from 0 to
// entryCount - 1), that entry's path goes into `launchPath`; otherwise it is left untouched.
class BundleExtractor {
 public:
  BundleExtractor(EntryFiles& files, const NameCodePage& codePage, char (&launchPath)[PATH_BUFFER_SIZE]);
  BundleExtractor(const BundleExtractor&) = delete;
  BundleExtractor& operator=(const BundleExtractor&) = delete;

  // Takes the archive's next `count` bytes. False once extraction has stopped; later bytes are
  // then ignored.
  bool Feed(const std::uint8_t* bytes, std::size_t count);
  // The archive has ended: EXIT_OK, or the code extraction stopped with.
  int Finish();
  // Whether extraction stopped because the system refused a file (made, written or closed), which
  // another attempt with more room could pass, rather than for what the archive holds.
  bool StoppedBySystem() const { return stoppedBySystem_; }
  // Removes every entry file made and clears the launch path, an extraction that must not stand,
  // and waits for the archive again from its first byte.
  void StartOver();
  // Whether no byte has come since it was made or started over.
  bool AtStart() const { return !fed_; }

 private:
  enum class Step { Magic, Header, NameLength, Name, DataSize, Data, Done };

  // Gathers the current field's bytes; true once all `size` are there.
  bool Gather(const std::uint8_t*& at, std::size_t& left, std::size_t size);
  std::uint32_t FieldU32(std::size_t offset) const;
  bool Stop(int code, bool bySystem = false);
  bool TakeHeader();
  bool BeginEntry();
  bool StartData();
  bool NextEntry();

  EntryFiles& files_;
  const NameCodePage& codePage_;
  char (&launchPath_)[PATH_BUFFER_SIZE];
  Step step_ = Step::Magic;
  int result_ = EXIT_OK;
  bool stoppedBySystem_ = false;
  bool fileOpen_ = false;
  bool fed_ = false;
  BundleHeader header_;
  std::int32_t entry_ = 0;
  std::uint32_t nameLength_ = 0;
  std::uint32_t dataLeft_ = 0;
  std::size_t gathered_ = 0;
  std::uint8_t field_[PATH_BUFFER_SIZE] = {};
  char entryPath_[PATH_BUFFER_SIZE] = {};
};

// Feeds the bundle archive that `bundle` gives, read once, forward, a chunk of 1 MiB at a time, to
// `extractor`, and returns how extraction ended (BundleExtractor::Finish); EXIT_ENTRY_CREATE when the
// chunk's memory cannot be had.
int ExtractFromSource(ByteSource& bundle, BundleExtractor& extractor);
