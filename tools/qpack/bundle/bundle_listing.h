#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry of a bundle archive as it stands in the bytes.
struct ListedEntry {
  std::string name;              // up to the first zero byte, as the launcher takes it
  std::uint32_t nameLength = 0;  // the stored length
  bool zeroInName = false;       // the stored name holds a zero byte
  std::uint64_t dataOffset = 0;
  std::uint32_t size = 0;
};

// What a bundle archive holds, as far as it is complete.
struct BundleListing {
  std::uint64_t size = 0;            // the archive's bytes
  std::int32_t entryCount = 0;
  std::uint32_t launchFlag = 0;
  std::int32_t launchIndex = -1;
  std::vector<ListedEntry> entries;  // the complete entries, in order
  std::uint64_t end = 0;             // where the last complete entry (or the header) ends
  std::string fault;                 // empty when the archive holds everything it declares

  // The index of the designated launch entry, or -1 when none of the entries is designated.
  int LaunchEntry() const {
    return launchFlag != 0 && launchIndex >= 0 && launchIndex < static_cast<std::int32_t>(entries.size()) ? launchIndex : -1;
  }
};

// Reads the archive's header and entries; stops at the first thing that is missing.
BundleListing ListBundle(const std::vector<std::uint8_t>& bundle);

// The same for the bundle archive file `path`, read once, forward: nothing of it is kept but the
// listing (names beyond 4096 bytes are cut). False when the file cannot be read.
bool ListBundleFile(const std::string& path, BundleListing& listing);
