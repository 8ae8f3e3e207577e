// Packages the launcher must still run, written by other LZMA encoders, and damaged packages it must
// never run: through the launcher itself, end to end.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "exit_codes.h"
#include "extract_bundle.h"
#include "launcher_fixture.h"
#include "package_writer.h"
#include "stream_entry_files.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

fs::path BuildFolder(const std::string& name) { return fs::path(BinaryDirectory()).parent_path() / name; }

class ForeignPackages : public LauncherTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // The probe's view of the files a bundle archive holds, as the launcher's own code extracts them.
  std::vector<std::string> ProbeLinesOf(const fs::path& archive) const {
    const fs::path folder = area_.path() / "expected";
    fs::create_directories(folder);
    char launchPath[PATH_BUFFER_SIZE] = {};
    StreamEntryFiles entries(folder.string().c_str());
    if (ExtractBundle(archive.string().c_str(), entries, WesternEuropeanCodePage(), launchPath) != EXIT_OK) return {};
    std::vector<BundleFile> files;
    for (const auto& [name, data] : ListFiles(folder)) files.push_back({name, data});
    return ProbeFileLines(files);
  }
};

TEST_P(ForeignPackages, RunTheirSetupProgramWithTheirFiles) {
  const fs::path folder = BuildFolder("foreign-packages");
  ASSERT_TRUE(fs::exists(folder / "bundle.archive")) << "made by make_foreign_packages.py";
  const Run run = Start(Variant(ReadBytes(folder / GetParam())), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(SeenFiles(run.record), ProbeLinesOf(folder / "bundle.archive"));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

INSTANTIATE_TEST_SUITE_P(Encoders, ForeignPackages,
                         ::testing::Values("lzma-sdk.package", "liblzma-raw.package", "liblzma-raw-no-trailer.package"),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param.substr(0, info.param.find('.'))) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// A sample of one-bit flips, most in the last bytes of the LZMA data of a package of real program
// files: each run either ends with 9 before anything starts, or starts the setup program with
// exactly the files packed.
TEST_F(LauncherTest, ADamagedPackageNeverStartsTheSetupProgramWithDamagedFiles) {
  std::vector<BundleFile> files{{"setup.exe", probe_}};
  for (NamedBytes& f : ProgramFiles(2 << 20)) files.push_back({f.name, std::move(f.data)});
  const Bytes bundle = EncodeBundle(files, 0);
  PackageOptions options;
  options.preset = 6;
  const Bytes package = EncodePackage(bundle.data(), bundle.size(), options);
  const std::size_t dataEnd = package.size() - 8;
  const std::vector<std::string> packed = ProbeFileLines(files);

  std::vector<std::size_t> fromTheEnd = {1, 2, 3, 5, 8, 13, 21, 34, 55, 100, 600, 2000, 4000};
  for (std::size_t i = 0; i < fromTheEnd.size(); ++i) {
    Bytes damaged = package;
    damaged[dataEnd - fromTheEnd[i]] ^= static_cast<std::uint8_t>(1u << (i % 8));
    fs::remove(record_);
    const Run run = Start(Variant(damaged), "launcher.exe /S");
    if (run.probeRan) {
      EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK)) << fromTheEnd[i];
      EXPECT_EQ(SeenFiles(run.record), packed) << "damage " << fromTheEnd[i] << " bytes before the end reached the setup program";
    } else {
      EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC)) << fromTheEnd[i];
      EXPECT_TRUE(Leftovers(temp_).empty()) << fromTheEnd[i];
    }
    for (const auto& entry : fs::directory_iterator(temp_)) fs::remove_all(entry.path());
  }
}

}  // namespace
}  // namespace testing_support
