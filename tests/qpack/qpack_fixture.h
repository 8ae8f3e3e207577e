#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle_listing.h"
#include "input_file.h"
#include "temp_dir.h"

namespace testing_support {

// The launcher executable without a package that qpack binds into: the i686 one natively, the
// x86_64 one beside the test program under Windows.
std::string BaseLauncher();
// The Zstandard launcher beside it.
std::string ZstdLauncher();

// What one qpack run printed and returned.
struct QpackRun {
  int code = -1;
  std::string out;
  std::string err;
};

class QpackTest : public ::testing::Test {
 protected:
  // Runs qpack with `args`, capturing what it prints.
  QpackRun Qpack(const std::vector<std::string>& args);

  // Writes files (UTF-8 name, contents) into a new folder `folder` under the test directory;
  // returns it.
  std::string MakeFolder(const std::string& folder, const std::vector<std::pair<std::string, Bytes>>& files);

  // The bundle a launcher, package or bundle file holds, decoded, and its listing.
  BundleListing ListOf(const std::string& file, Bytes* bundle = nullptr);

  std::string Path(const std::string& name) const { return temp_.Child(name); }

  TempDir temp_;
};

}  // namespace testing_support
