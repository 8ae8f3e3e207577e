// The launcher against faults from outside: temporary directories that are missing, read-only or
// too small (full disks at each stage), damaged packages and bundles, and setup programs that
// leave things behind. Each case checks the exit code, that the setup program never ran over
// incomplete files, what stays in the temporary directory, and that nothing else was touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "exit_codes.h"
#include "launcher_fixture.h"
#include "package_writer.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// The small file systems fault_areas.sh mounts beside the build's programs.
std::string FaultArea(const std::string& name) { return BinaryDirectory() + "\\..\\fault-area\\" + name; }

// Bytes that do not compress.
Bytes Noise(std::size_t size) {
  Bytes out(size);
  std::uint32_t state = 12345;
  for (auto& b : out) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  return out;
}

// Empties a directory, read-only files included.
void Clear(const fs::path& directory) {
  if (!fs::exists(directory)) return;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
  for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
}

// The package of `files` with the fourth designated to launch, as the tests' launchers carry it.
Bytes Pack(const std::vector<BundleFile>& files, std::size_t cutBundle = 0) {
  Bytes bundle = EncodeBundle(files, 3);
  bundle.resize(bundle.size() - cutBundle);
  PackageOptions options;
  options.preset = 1;
  return EncodePackage(bundle.data(), bundle.size(), options);
}

class FaultTest : public LauncherTest {
 protected:
  // A bundle whose package (about 0.4 MB) fits only the larger areas, and whose bundle and entries
  // (about 1.5 MB each) cannot both fit in the largest: the probe comes last, after 0.8 MB.
  std::vector<BundleFile> SizedFiles() const {
    return {{"readme.txt", ToBytes("Read me first.\r\n")}, {"noise.bin", Noise(200000)},
            {"zeros.bin", Bytes(600000, 0)}, {"setup.exe", probe_}};
  }
};

struct FaultCase {
  std::string what;
  std::string temp;  // the temporary directory: a fault area's name, "" for the test's own
  std::function<Bytes(const std::vector<BundleFile>& files)> package;  // default: Pack(files)
  std::map<std::string, std::string> environment;
  unsigned long exitCode;
  bool probeRuns;
  std::vector<std::string> leftovers;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class Faults : public FaultTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void TearDown() override {
    if (!GetParam().temp.empty() && GetParam().temp != "readonly") Clear(FaultArea(GetParam().temp));
  }
};

TEST_P(Faults, EndAsTheyMustAndTouchNothingElse) {
  const FaultCase& c = GetParam();
  const std::vector<BundleFile> files = SizedFiles();
  const Bytes package = c.package ? c.package(files) : Pack(files);
  const std::string temp = c.temp.empty() ? temp_.string() : FaultArea(c.temp);
  const Run run = Start(Variant(package), "launcher.exe /S", c.environment, temp);

  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.probeRan, c.probeRuns);
  std::vector<std::string> expected = c.leftovers;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Leftovers(temp), expected);
  EXPECT_TRUE(fs::is_empty(current_)) << "the current directory was written to";
  if (!c.temp.empty()) {
    EXPECT_TRUE(fs::is_empty(temp_)) << "the usual temporary directory was written to";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(
        // Windows refuses the temporary name in a read-only directory (5); Wine's GetTempFileNameA
        // returns one without making the file, so the package file cannot be created (7).
        FaultCase{"TemporaryDirectoryReadOnly", "readonly", {}, {}, EXIT_PACKAGE_WRITE, false, {}},
        FaultCase{"DiskFullForThePackage", "package", {}, {}, EXIT_PACKAGE_WRITE, false, {}},
        // A volume that fills up while unpacking is told as such (7), not as damage or a file that
        // could not be made; a failed run leaves nothing.
        FaultCase{"DiskFullForTheBundle", "bundle", {}, {}, EXIT_PACKAGE_WRITE, false, {}},
        FaultCase{"DiskFullForTheEntries", "entries", {}, {}, EXIT_PACKAGE_WRITE, false, {}},
        FaultCase{"PackageTruncated", "",
                  [](const auto& files) { Bytes p = Pack(files); p.resize(p.size() / 2); return p; },
                  {}, EXIT_BUNDLE_MAGIC, false, {}},
        FaultCase{"PackageDeclaresMoreThanItHolds", "",
                  [](const auto& files) { Bytes p = Pack(files); p[8] += 1; return p; },
                  {}, EXIT_BUNDLE_MAGIC, false, {}},
        FaultCase{"PackageCorruptInTheMiddle", "",
                  [](const auto& files) { Bytes p = Pack(files); p[p.size() / 2] ^= 0xFF; return p; },
                  {}, EXIT_BUNDLE_MAGIC, false, {}},
        FaultCase{"BundleCutInsideTheSetupProgram", "",
                  [](const auto& files) { return Pack(files, 1000); },
                  {}, EXIT_BUNDLE_MAGIC, false, {}},
        FaultCase{"SetupLeavesAReadOnlyFileAndASubdirectory", "", {},
                  {{"PROBE_READONLY_FILE", "locked.txt"}, {"PROBE_SUBDIR", "cache"}}, EXIT_OK, true,
                  {"dir [locked.txt]"}}),
    [](const auto& info) { return info.param.what; });

// A temporary path longer than the launcher's 260-byte buffer cannot be taken: no temporary
// object may be made from what the buffer would hold.
TEST_F(FaultTest, ATemporaryPathLongerThanTheBufferEndsTheRun) {
  const std::string deep = temp_.string() + "\\" + std::string(150, 'd') + "\\" + std::string(150, 'e');
  const Run run = Start(Variant(StandardPackage()), "launcher.exe /S", {}, deep);
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_NO_TEMP_PATH));
  EXPECT_FALSE(run.probeRan);
  EXPECT_TRUE(fs::is_empty(temp_));
  EXPECT_TRUE(fs::is_empty(current_));
}

// A child of the setup program keeps a file open after the setup program ends: the launcher does
// not wait for it, returns 1 while the child still holds the file, and leaves only what could not be
// removed.
TEST_F(FaultTest, AFileHeldOpenByAChildThatOutlivesTheSetupProgramStays) {
  const std::string eventName = "probe-hold-" + std::to_string(GetCurrentProcessId());
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(release, nullptr);
  const Run run = Start(Variant(StandardPackage()), "launcher.exe /S",
                        {{"PROBE_HOLD_FILE", "held.log"}, {"PROBE_HOLD_UNTIL", eventName}});
  EXPECT_EQ(run.exitCode, static_cast<unsigned long>(EXIT_OK));
  EXPECT_TRUE(run.probeRan);
  const std::vector<std::string> left = Leftovers(temp_);
  ASSERT_EQ(left.size(), 1u);
  // The held file stays; so may the running child's own program file.
  EXPECT_TRUE(left[0] == "dir [held.log]" || left[0] == "dir [held.log setup.exe]") << left[0];

  // The child goes once released; the area is removed after it.
  SetEvent(release);
  const fs::path held = temp_ / fs::directory_iterator(temp_)->path().filename() / "held.log";
  for (int tries = 0; tries < 600 && fs::exists(held) && !DeleteFileA(held.string().c_str()); ++tries) Sleep(100);
  CloseHandle(release);
}

}  // namespace
}  // namespace testing_support
