// Launchers that carry a sliced package, end to end: made by qpack create --package, they unpack the
// slices side by side and start the setup program with every file complete; the same package in a
// launcher without "SLICES" ends as a damaged package does; damage to a slice ends and leaves what
// the same damage to a plain package does; eight such launchers run at once in one temporary
// directory.
#include <windows.h>

#include <functional>

#include "exit_codes.h"
#include "launcher_fixture.h"
#include "package_in_memory.h"
#include "package_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

using Files = std::vector<BundleFile>;

class SlicedLaunchers : public LauncherTest {
 protected:
  // The standard files and two larger ones: a bundle of four slices of 1 MiB or more.
  Files SlicedFiles(std::uint32_t seed = 5) const {
    Files files = StandardFiles();
    files.push_back({"payload-1.bin", SampleData(1'900'000, seed)});
    files.push_back({"payload-2.bin", SampleData(1'300'000, seed + 1)});
    return files;
  }

  static Bytes SlicedPackageOf(const Files& files) {
    const Bytes bundle = EncodeBundle(files, 3);
    PackageOptions options;
    options.preset = 1;
    options.sliceSize = MIN_SLICE_SIZE;
    options.threads = 2;
    return EncodePackage(bundle.data(), bundle.size(), options);
  }

  // A launcher made by qpack from `package`: with "SLICES" where it is sliced.
  std::string Made(const Bytes& package, const std::string& name) const {
    return BoundByQpack(package, name, "launcher_base.exe");
  }
};

TEST_F(SlicedLaunchers, UnpackSideBySideAndStartTheSetupProgramWithEveryFileComplete) {
  const Files files = SlicedFiles();
  const Bytes package = SlicedPackageOf(files);
  ASSERT_GE(SliceStarts(package).size(), 5u) << "four slices or more";
  const Run run = Start(Made(package, "sliced.exe"), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(SeenFiles(run.record), ProbeFileLines(files));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// Without "SLICES" (bound as a plain package is), the launcher decodes nothing of it.
TEST_F(SlicedLaunchers, WithoutTheirResourceEndAsADamagedPackageDoes) {
  const Run run = Start(Variant(SlicedPackageOf(SlicedFiles())), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC));
  EXPECT_FALSE(run.probeRan);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

struct SameDamage {
  std::string what;
  std::function<void(Bytes& plain)> plain;
  std::function<void(Bytes& sliced, const std::vector<std::uint64_t>& starts)> sliced;
};

void PrintTo(const SameDamage& c, std::ostream* out) { *out << c.what; }

class DamagedSlicedLaunchers : public SlicedLaunchers, public ::testing::WithParamInterface<SameDamage> {};

TEST_P(DamagedSlicedLaunchers, EndAndLeaveAsAPlainPackageWithTheSameDamage) {
  const Files files = SlicedFiles();
  const Bytes bundle = EncodeBundle(files, 3);
  Bytes plain = PackageOf(files, 3);
  GetParam().plain(plain);
  const Run plainRun = Start(Variant(plain, "plain.exe"), "launcher.exe /S");
  const std::vector<std::string> plainLeft = Leftovers(temp_);
  fs::remove_all(temp_);
  fs::create_directory(temp_);

  Bytes sliced = SlicedPackageOf(files);
  GetParam().sliced(sliced, SliceStarts(sliced));
  const Run slicedRun = Start(Made(sliced, "sliced.exe"), "launcher.exe /S");
  EXPECT_EQ(slicedRun.exitCode, plainRun.exitCode);
  EXPECT_EQ(slicedRun.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC));
  EXPECT_FALSE(slicedRun.probeRan);
  EXPECT_EQ(Leftovers(temp_), plainLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSlicedLaunchers,
    ::testing::Values(
        SameDamage{"CutShortInTheMiddle", [](Bytes& p) { p.resize(p.size() / 2); },
                   [](Bytes& s, const std::vector<std::uint64_t>& starts) { s.resize(starts[2] + 1000); }},
        SameDamage{"ByteFlippedEarly", [](Bytes& p) { p[40] ^= 0x10; },
                   [](Bytes& s, const std::vector<std::uint64_t>& starts) { s[starts[0] + 40] ^= 0x10; }},
        SameDamage{"ByteFlippedNearTheEnd", [](Bytes& p) { p[p.size() - 20] ^= 0x01; },
                   [](Bytes& s, const std::vector<std::uint64_t>& starts) { s[starts.back() - 12] ^= 0x01; }}),
    [](const auto& info) { return info.param.what; });

// Eight at once in one temporary directory, each with its own bundle: every run starts its own
// setup program, which sees exactly its own files, and nothing is left.
TEST_F(SlicedLaunchers, EightAtOnceInOneTemporaryDirectoryAllSucceed) {
  constexpr int LAUNCHERS = 8;
  std::vector<Files> files;
  std::vector<std::string> launchers;
  for (int i = 0; i < LAUNCHERS; ++i) {
    files.push_back(SlicedFiles(static_cast<std::uint32_t>(10 + 2 * i)));
    files.back().push_back({"whoami.txt", ToBytes("launcher " + std::to_string(i))});
    launchers.push_back(Made(SlicedPackageOf(files.back()), "sliced-" + std::to_string(i) + ".exe"));
  }
  ExpectEachAtOnceSeesItsOwnFiles(launchers, files, false);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

}  // namespace
