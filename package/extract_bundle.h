#pragma once

#include "bundle_extractor.h"
#include "paths.h"

// Writes every entry of the bundle archive in the file `bundleFile` into `files`, reading the
// archive once, forward, a chunk at a time (see BundleExtractor, which it feeds). Returns EXIT_OK,
// EXIT_BUNDLE_OPEN when the bundle file cannot be opened, or the code extraction stopped with.
// `launchPath` receives the launch entry's path when the archive designates one it holds.
int ExtractBundle(const char* bundleFile, EntryFiles& files, const NameCodePage& codePage,
                  char (&launchPath)[PATH_BUFFER_SIZE]);
