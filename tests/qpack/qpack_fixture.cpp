#include "qpack_fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

#include "commands.h"
#include "file_bytes.h"
#include "scratch_directory.h"

namespace testing_support {

std::string BaseLauncher() {
#ifdef _WIN32
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return (std::filesystem::path(path).parent_path() / "launcher_base.exe").string();
#else
  return QPACK_TEST_LAUNCHER;
#endif
}

std::string ZstdLauncher() {
  return (std::filesystem::path(BaseLauncher()).parent_path() / "launcher_zstd_base.exe").string();
}

QpackRun QpackTest::Qpack(const std::vector<std::string>& args) {
  QpackRun run;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  run.code = RunQpack(args);
  run.out = ::testing::internal::GetCapturedStdout();
  run.err = ::testing::internal::GetCapturedStderr();
  return run;
}

std::string QpackTest::MakeFolder(const std::string& folder, const std::vector<std::pair<std::string, Bytes>>& files) {
  const std::filesystem::path dir = temp_.path() / folder;
  std::filesystem::create_directories(dir);
  // Named by their characters (the names are UTF-8), as a person's files are on every system.
  for (const auto& [name, data] : files) WriteBytes(dir / std::filesystem::u8path(name), data);
  return dir.string();
}

BundleListing QpackTest::ListOf(const std::string& file, Bytes* bundle) {
  InputFile input;
  EXPECT_EQ(ReadInput(file, input), "");
  ScratchDirectory scratch;
  const std::string bundleFile = BundleFileOf(input, scratch, nullptr);
  Bytes bytes;
  EXPECT_TRUE(ReadFileBytes(bundleFile, bytes)) << bundleFile;
  if (bundle) *bundle = bytes;
  return ListBundle(bytes);
}

}  // namespace testing_support
