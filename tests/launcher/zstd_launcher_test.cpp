// The Zstandard launcher, end to end: bound by qpack create --package, it decodes a Zstandard
// package and starts the setup program with every file complete; the same package in the launcher
// without the Zstandard decoder ends as a damaged package does; damage to the frame ends and leaves
// what damage to an LZMA package does; eight such launchers run at once in one temporary directory.
#include <windows.h>

#include <functional>

#include "exit_codes.h"
#include "launcher_fixture.h"
#include "package_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

using Files = std::vector<BundleFile>;

class ZstdLaunchers : public LauncherTest {
 protected:
  // The standard files, a larger one that compresses and one that does not, as a cabinet.
  Files ZstdFiles(std::uint32_t seed = 5) const {
    Files files = StandardFiles();
    files.push_back({"payload.bin", SampleData(1'900'000, seed)});
    Bytes cabinet(1'300'000);
    for (std::size_t i = 0; i < cabinet.size(); ++i) cabinet[i] = static_cast<std::uint8_t>((i * 2654435761u + seed) >> 13);
    files.push_back({"media.cab", cabinet});
    return files;
  }

  static Bytes ZstdPackageOf(const Files& files) {
    const Bytes bundle = EncodeBundle(files, 3);
    PackageOptions options;
    options.codec = PackageCodec::Zstd;
    options.zstdLevel = 3;
    return EncodePackage(bundle.data(), bundle.size(), options);
  }

  // A launcher made by qpack from `package`, bound into the Zstandard launcher.
  std::string Made(const Bytes& package, const std::string& name) const {
    return BoundByQpack(package, name, "launcher_zstd_base.exe");
  }
};

TEST_F(ZstdLaunchers, DecodeAndStartTheSetupProgramWithEveryFileComplete) {
  const Files files = ZstdFiles();
  const Run run = Start(Made(ZstdPackageOf(files), "zstd.exe"), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  ASSERT_TRUE(run.probeRan);
  EXPECT_EQ(SeenFiles(run.record), ProbeFileLines(files));
  EXPECT_TRUE(Leftovers(temp_).empty());
}

// In the launcher without the Zstandard decoder (bound as an LZMA package is), nothing is decoded.
TEST_F(ZstdLaunchers, WithoutTheDecoderEndAsADamagedPackageDoes) {
  const Run run = Start(Variant(ZstdPackageOf(ZstdFiles())), "launcher.exe /S");
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC));
  EXPECT_FALSE(run.probeRan);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

struct SameDamage {
  std::string what;
  std::function<void(Bytes& package)> damage;
};

void PrintTo(const SameDamage& c, std::ostream* out) { *out << c.what; }

class DamagedZstdLaunchers : public ZstdLaunchers, public ::testing::WithParamInterface<SameDamage> {};

TEST_P(DamagedZstdLaunchers, EndAndLeaveAsAnLzmaPackageWithTheSameDamage) {
  const Files files = ZstdFiles();
  Bytes plain = PackageOf(files, 3);
  GetParam().damage(plain);
  const Run plainRun = Start(Variant(plain, "plain.exe"), "launcher.exe /S");
  const std::vector<std::string> plainLeft = Leftovers(temp_);
  fs::remove_all(temp_);
  fs::create_directory(temp_);

  Bytes zstd = ZstdPackageOf(files);
  GetParam().damage(zstd);
  const Run zstdRun = Start(Made(zstd, "zstd.exe"), "launcher.exe /S");
  EXPECT_EQ(zstdRun.exitCode, plainRun.exitCode);
  EXPECT_EQ(zstdRun.exitCode, static_cast<unsigned long>(EXIT_BUNDLE_MAGIC));
  EXPECT_FALSE(zstdRun.probeRan);
  EXPECT_EQ(Leftovers(temp_), plainLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedZstdLaunchers,
    ::testing::Values(SameDamage{"CutShortInTheMiddle", [](Bytes& p) { p.resize(p.size() / 2); }},
                      SameDamage{"ByteFlippedEarly", [](Bytes& p) { p[40] ^= 0x10; }},
                      // In the frame's checksum, or the LZMA data's last bytes.
                      SameDamage{"ByteFlippedNearTheEnd", [](Bytes& p) { p[p.size() - 10] ^= 0x01; }}),
    [](const auto& info) { return info.param.what; });

// Eight at once in one temporary directory, each with its own bundle: every run starts its own
// setup program, which sees exactly its own files, and nothing is left.
TEST_F(ZstdLaunchers, EightAtOnceInOneTemporaryDirectoryAllSucceed) {
  constexpr int LAUNCHERS = 8;
  std::vector<Files> files;
  std::vector<std::string> launchers;
  for (int i = 0; i < LAUNCHERS; ++i) {
    files.push_back(ZstdFiles(static_cast<std::uint32_t>(10 + 2 * i)));
    files.back().push_back({"whoami.txt", ToBytes("launcher " + std::to_string(i))});
    launchers.push_back(Made(ZstdPackageOf(files.back()), "zstd-" + std::to_string(i) + ".exe"));
  }
  ExpectEachAtOnceSeesItsOwnFiles(launchers, files, false);
  EXPECT_TRUE(Leftovers(temp_).empty());
}

}  // namespace
