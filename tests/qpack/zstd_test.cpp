// qpack's Zstandard packages: create binds them into the Zstandard launcher (natively, it finds the
// build tree's itself), and info and verify tell the codec; a launcher without the decoder is refused; LZMA's own options
// do not go with the codec; create notes a large payload that LZMA cannot shrink.
#include <gtest/gtest.h>

#include <filesystem>

#include "bundle_writer.h"
#include "qpack_fixture.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes noise(size);
  for (auto& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return noise;
}

const std::vector<std::pair<std::string, Bytes>> FILES = {
    {"engine.dll", SampleData(400'000, 2)}, {"media.cab", Noise(300'000, 7)}, {"setup.exe", ToBytes("MZ")}};

TEST_F(QpackTest, AZstandardLauncherGivesItsFilesBackAndTellsItsCodec) {
  const std::string folder = MakeFolder("in", FILES);
  const QpackRun run = Qpack({"create", "--quiet", "--codec", "zstd", "--launcher", ZstdLauncher(), "--launch",
                              "setup.exe", "--output", Path("z.exe"), folder});
  ASSERT_EQ(run.code, 0) << run.err;
  Bytes bundle;
  EXPECT_EQ(ListOf(Path("z.exe"), &bundle).fault, "");
  EXPECT_EQ(bundle, EncodeBundle({{"engine.dll", FILES[0].second}, {"media.cab", FILES[1].second}, {"setup.exe", FILES[2].second}}, 2));

  const QpackRun info = Qpack({"info", Path("z.exe")});
  ASSERT_EQ(info.code, 0) << info.err;
  for (const char* line : {"(a Zstandard package)", "codec: Zstandard", "Zstandard packages too (\"ZSTD\" 113)"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " in:\n" << info.out;
  const QpackRun verify = Qpack({"verify", "--quiet", Path("z.exe")});
  EXPECT_EQ(verify.code, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find(": codec: Zstandard\n"), std::string::npos) << verify.out;

  ASSERT_EQ(Qpack({"create", "--quiet", "--codec", "zstd", "--threads", "3", "--launcher", ZstdLauncher(), "--launch",
                   "setup.exe", "--output", Path("again.exe"), folder}).code, 0);
  EXPECT_EQ(ReadBytes(Path("again.exe")), ReadBytes(Path("z.exe"))) << "not the same on other threads";
}

// Only the Zstandard launcher decodes a Zstandard package: any other given is refused, whether the
// package is made there or was made before; without --launcher, create finds the build tree's
// Zstandard one (natively: under Wine the build trees are drives of their own).
TEST_F(QpackTest, AZstandardPackageGoesIntoTheZstandardLauncherOnly) {
  const std::string folder = MakeFolder("in", FILES);
  const QpackRun refused = Qpack({"create", "--codec", "zstd", "--launcher", BaseLauncher(), "--launch", "setup.exe",
                                  "--output", Path("z.exe"), folder});
  EXPECT_EQ(refused.code, 3);
  EXPECT_NE(refused.err.find("\"ZSTD\" 113"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("z.exe")));

  ASSERT_EQ(Qpack({"package", "--codec", "zstd", "--launch", "setup.exe", "--output", Path("p.zst"), folder}).code, 0);
  EXPECT_EQ(Qpack({"create", "--launcher", BaseLauncher(), "--package", Path("p.zst"), "--output", Path("z.exe")}).code, 3);
  EXPECT_FALSE(fs::exists(Path("z.exe")));
#ifdef _WIN32
  const QpackRun bound = Qpack({"create", "--quiet", "--launcher", ZstdLauncher(), "--package", Path("p.zst"), "--output", Path("z.exe")});
#else
  const QpackRun bound = Qpack({"create", "--quiet", "--package", Path("p.zst"), "--output", Path("z.exe")});
#endif
  ASSERT_EQ(bound.code, 0) << bound.err;
  EXPECT_EQ(ListOf(Path("z.exe")).entries.size(), 3u);
}

TEST_F(QpackTest, LzmasOwnOptionsDoNotGoWithZstandard) {
  const std::string folder = MakeFolder("in", FILES);
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--codec", "bzip2"}, {"--codec", "zstd", "--parallel"}, {"--codec", "zstd", "--level", "0"},
           {"--codec", "zstd", "--level", "20"}, {"--codec", "zstd", "--dictionary", "1M"},
           {"--codec", "zstd", "--extreme"}, {"--codec", "zstd", "--block-size", "1M"}}) {
    std::vector<std::string> args = {"create", "--launch", "setup.exe", "--output", Path("z.exe")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder);
    EXPECT_EQ(Qpack(args).code, 2) << options[1] << " " << options.size();
  }
  EXPECT_EQ(Qpack({"create", "--package", Path("p"), "--codec", "zstd", "--output", Path("z.exe")}).code, 2);
  EXPECT_FALSE(fs::exists(Path("z.exe")));
}

// 17 MiB that LZMA cannot shrink: create names the codec that stores them; not for Zstandard, nor
// below 16 MiB, where such a bundle unpacks within a second anyway.
TEST_F(QpackTest, CreateNotesALargePayloadThatLzmaCannotShrink) {
  const std::string large = MakeFolder("large", {{"media.cab", Noise(17 << 20, 3)}, {"setup.exe", ToBytes("MZ")}});
  const std::string small = MakeFolder("small", {{"media.cab", Noise(1 << 20, 3)}, {"setup.exe", ToBytes("MZ")}});
  const QpackRun lzma = Qpack({"create", "--level", "0", "--launcher", BaseLauncher(), "--launch", "setup.exe",
                               "--output", Path("l.exe"), large});
  ASSERT_EQ(lzma.code, 0) << lzma.err;
  EXPECT_NE(lzma.err.find("hardly compress"), std::string::npos) << lzma.err;
  EXPECT_NE(lzma.err.find("--codec zstd"), std::string::npos) << lzma.err;
  const QpackRun zstd = Qpack({"create", "--codec", "zstd", "--level", "1", "--launcher", ZstdLauncher(), "--launch",
                               "setup.exe", "--output", Path("z.exe"), large});
  ASSERT_EQ(zstd.code, 0) << zstd.err;
  EXPECT_EQ(zstd.err.find("hardly compress"), std::string::npos) << zstd.err;
  const QpackRun below = Qpack({"create", "--level", "0", "--launcher", BaseLauncher(), "--launch", "setup.exe",
                                "--output", Path("s.exe"), small});
  ASSERT_EQ(below.code, 0) << below.err;
  EXPECT_EQ(below.err.find("hardly compress"), std::string::npos) << below.err;
}

}  // namespace
}  // namespace testing_support
