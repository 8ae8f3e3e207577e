#pragma once

#include <cstdio>
#include <string_view>

#include "paths.h"

// Where ExtractBundle puts an entry's file when the launcher's own way (the extraction directory, a
// backslash and the stored name's bytes, opened with "wb+") does not serve: the packing tool's
// extract converts names and never writes through a link.
class EntryFiles {
 public:
  // Opens a new, empty file for the entry stored as `name` (already a safe bare name); nullptr when
  // it cannot. `path` receives what stands for the file in the calls below and in the launch path.
  virtual std::FILE* Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) = 0;
  // The file at `path`, written in full and closed, is complete; false when it cannot take its place.
  virtual bool Finish(const char* path) = 0;
  // The file at `path` could not be written in full: it goes.
  virtual void Remove(const char* path) = 0;

 protected:
  ~EntryFiles() = default;
};

// Writes every entry of the bundle archive in `bundleFile` as a file into `extractionDirectory`,
// reading the archive once, forward, and copying each entry's data through one block of 1 MiB.
//
// Returns EXIT_OK, or:
//   EXIT_BUNDLE_OPEN  the bundle file cannot be opened;
//   EXIT_BUNDLE_MAGIC it does not begin with "HEN", or ends before the header, an entry or the
//                     declared number of entries is complete;
//   EXIT_ENTRY_CREATE an entry's name is not a safe bare name (see IsSafeEntryName) or its path
//                     would not fit, its file cannot be created, its data cannot be held in
//                     memory, or its file cannot be written and closed in full.
// On a failure the entry files written before stay, complete; the failing entry leaves no file.
//
// When the archive designates an entry it holds (launchFlag non-zero, launchIndex from 0 to
// entryCount - 1), that entry's path is written into `launchPath`; otherwise it is left untouched.
//
// `files`, when given, makes the entries' files in place of the launcher's own way.
int ExtractBundle(const char* bundleFile, const char* extractionDirectory, char (&launchPath)[PATH_BUFFER_SIZE],
                  EntryFiles* files = nullptr);
