// Damage anywhere in a package of real program files, unpacked with the launcher's own code: a
// damaged package either fails to unpack, leaving no entry file, or gives back exactly the files
// that were packed. Half the
// damage falls in the last 4 KiB of the LZMA data, where a download is most often cut or spoilt and
// where a decoder that stops at the declared size would not look.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bundle_writer.h"
#include "exit_codes.h"
#include "file_streams.h"
#include "package_writer.h"
#include "stream_entry_files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr std::size_t TRAILER_SIZE = 8;
constexpr std::size_t TAIL = 4096;
constexpr int FLIPS_EACH = 100;

// Unpacks `package` into a fresh directory of `area` as the launcher does; the files it gave, or
// nothing when unpacking failed.
bool Unpack(const TempDir& area, const Bytes& package, std::map<std::string, Bytes>& files) {
  const fs::path directory = area.path() / "extracted";
  fs::remove_all(directory);
  fs::create_directory(directory);
  WriteBytes(area.path() / "package.tmp", package);
  StreamEntryFiles entries(directory.string().c_str());
  char launchPath[PATH_BUFFER_SIZE] = {};
  const int result = UnpackPackageFile(area.Child("package.tmp").c_str(), area.Child("bundle.tmp").c_str(), entries,
                                       WesternEuropeanCodePage(), launchPath);
  files = ListFiles(directory);
  return result == EXIT_OK;
}

TEST(DamagedPackages, NeverUnpackIntoDamagedFiles) {
  std::map<std::string, Bytes> packed;
  std::vector<BundleFile> files;
  for (NamedBytes& f : ProgramFiles(1536 * 1024)) {
    packed[f.name] = f.data;
    files.push_back({f.name, std::move(f.data)});
  }
  ASSERT_GE(files.size(), 3u) << "no program files to pack";
  const Bytes bundle = EncodeBundle(files, 0);
  PackageOptions options;
  options.preset = 6;
  const Bytes package = EncodePackage(bundle.data(), bundle.size(), options);
  const std::size_t dataEnd = package.size() - TRAILER_SIZE;
  ASSERT_GT(dataEnd, 13 + 2 * TAIL);

  const TempDir area;
  std::map<std::string, Bytes> unpacked;
  ASSERT_TRUE(Unpack(area, package, unpacked));
  ASSERT_EQ(unpacked, packed);

  // One bit of one byte flipped at a time: evenly over the whole LZMA data; then over its last
  // 4 KiB, each of its last 50 bytes and 50 more spread over the rest.
  std::vector<std::size_t> positions;
  for (int i = 0; i < FLIPS_EACH; ++i) positions.push_back(13 + (dataEnd - 13) * i / FLIPS_EACH);
  for (int i = 0; i < FLIPS_EACH / 2; ++i) positions.push_back(dataEnd - 1 - i);
  for (int i = 0; i < FLIPS_EACH / 2; ++i) positions.push_back(dataEnd - TAIL + (TAIL - FLIPS_EACH / 2) * i / (FLIPS_EACH / 2));
  int failed = 0;
  std::vector<std::string> damaged;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    Bytes flipped = package;
    flipped[positions[i]] ^= static_cast<std::uint8_t>(1u << (i % 8));
    if (!Unpack(area, flipped, unpacked)) {
      ++failed;
      EXPECT_TRUE(unpacked.empty()) << "a failed unpacking left entries behind";
    } else if (unpacked != packed) {
      damaged.push_back(std::to_string(dataEnd - positions[i]));
    }
  }
  std::string offsets;
  for (const std::string& d : damaged) offsets += " " + d;
  EXPECT_TRUE(damaged.empty()) << damaged.size() << " of " << positions.size()
                               << " damaged packages unpacked into damaged files; bytes before the data's end:" << offsets;
  // Damage that still gives the packed files is possible, but rare.
  EXPECT_GE(failed, static_cast<int>(positions.size()) * 9 / 10);
}

}  // namespace
