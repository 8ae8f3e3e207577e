#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code_page.h"
#include "lzma_decoder.h"

// One file that goes into a bundle: its entry name and where its bytes are read from when the
// bundle is compressed.
struct InputEntry {
  std::string name;
  std::filesystem::path path;
  std::uint64_t size = 0;
};

// The files that go into a bundle, from the command line's inputs: a single folder (its regular
// files, sorted by name) or a list of files (in the order given).
struct BundleInput {
  std::vector<InputEntry> files;
  int launchIndex = -1;
  std::uint64_t bundleSize = 0;  // the bundle archive's bytes
};

// Gathers the inputs and checks them as the launcher will: names that `codePage` spells exactly
// (they are stored in it), safe bare names, unique also when letter case is ignored, the launch
// entry among them, and a bundle of less than 4 GiB (the
// package header's limit). Reads no file's contents. Returns an empty string on success, else a
// message naming the offending file.
std::string ReadBundleInput(const std::vector<std::string>& inputs, const std::string& launchName,
                            const CodePage& codePage, BundleInput& out);

// The bundle archive of `input`, made as it is read: the header, then each entry with its file's
// bytes read a chunk at a time. A file that no longer holds the size it had when it was gathered
// ends the stream early, and Error() says which.
class BundleStream : public ByteSource {
 public:
  explicit BundleStream(const BundleInput& input);
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;
  const std::string& Error() const { return error_; }

 private:
  bool StartEntry();

  const BundleInput& input_;
  std::vector<std::uint8_t> pending_;  // header or entry fields not yet handed out
  std::size_t pendingAt_ = 0;
  std::size_t next_ = 0;               // the next entry to start
  std::ifstream file_;                 // the current entry's file
  std::uint64_t fileLeft_ = 0;
  std::string error_;
};
