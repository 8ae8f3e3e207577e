/*
 * Builds and runs the launcher under test for the launcher tests. A bundle of files is encoded
 * into a package, and the package is written into a copy of the launcher or bound by qpack. The
 * copy is spawned with this area's temporary and current directories. The probe, the bundle's
 * setup program, writes the record file that PROBE_RECORD names, and its "file" lines are compared
 * with lines computed here from the bundle's own files.
 */
#include "launcher_fixture.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "command_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "package_writer.h"

namespace testing_support {

namespace fs = std::filesystem;

// Only the names inside each directory are kept, joined by single spaces in ListFiles' order, and
// all lines are sorted, so runs compare equal whatever temporary names the system chose; a missing
// directory gives an empty list. Example: a directory left holding only setup.exe gives "dir
// [setup.exe]".
std::vector<std::string> Leftovers(const fs::path& directory) {
  std::vector<std::string> out;
  if (!fs::exists(directory)) return out;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.is_directory()) {
      std::string names;
      for (const auto& inner : ListFiles(entry.path())) names += (names.empty() ? "" : " ") + inner.first;
      out.push_back("dir [" + names + "]");
    } else {
      out.push_back("file " + std::to_string(entry.file_size()));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The probe's bytes are read once per test from beside the test program and become setup.exe in
// the standard bundle; temp_ and current_ are made here because every run is spawned with them.
LauncherTest::LauncherTest() : probe_(ReadBytes(BinaryDirectory() + "\\probe.exe")) {
  fs::create_directory(temp_);
  fs::create_directory(current_);
}

// setup.exe is entry 3, the launch index StandardPackage passes; empty.dat keeps a zero-length
// entry in every standard run.
std::vector<BundleFile> LauncherTest::StandardFiles() const {
  return {{"readme.txt", ToBytes("Read me first.\r\n")},
          {"engine.dll", SampleData(150000, 3)},
          {"empty.dat", {}},
          {"setup.exe", probe_},
          {"data.cab", SampleData(40000, 4)}};
}

Bytes LauncherTest::PackageOf(const std::vector<BundleFile>& files, std::int32_t launchIndex) const {
  const Bytes bundle = EncodeBundle(files, launchIndex);
  PackageOptions options;
  options.preset = 1;
  return EncodePackage(bundle.data(), bundle.size(), options);
}

std::string LauncherTest::Variant(const Bytes& package, const std::string& name) const {
  const fs::path target = area_.path() / name;
  fs::create_directories(target.parent_path());
  MakeLauncherVariant(BinaryDirectory() + "\\launcher.exe", target.string(), package);
  return target.string();
}

std::string LauncherTest::BoundByQpack(const Bytes& package, const std::string& name, const std::string& base) const {
  const std::string packageFile = area_.Child(name + ".package");
  WriteBytes(packageFile, package);
  const std::string launcher = area_.Child(name);
  EXPECT_EQ(RunQpack({"create", "--quiet", "--package", packageFile, "--output", launcher, "--launcher",
                      BinaryDirectory() + "\\" + base}),
            0);
  return launcher;
}

LauncherTest::Run LauncherTest::Start(const std::string& launcher, const std::string& commandLine,
                                      std::map<std::string, std::string> environment,
                                      const fs::path& tempDirectory, bool dismissDialogs) const {
  // An empty tempDirectory falls back to temp_, so most tests share one temporary directory per
  // test.
  return StartRequest(SpawnRequest{launcher, commandLine, tempDirectory.empty() ? temp_ : tempDirectory,
                                   current_.string(), std::move(environment), dismissDialogs, {}});
}

LauncherTest::Run LauncherTest::StartRequest(SpawnRequest request) const {
  // Set last, so it overrides any PROBE_RECORD the caller put in the environment; a run counts as
  // having reached the probe only if this file exists once the spawn has returned.
  request.environment["PROBE_RECORD"] = record_;
  const SpawnResult spawned = Spawn(request);
  Run run;
  run.exitCode = spawned.exitCode;
  run.seconds = spawned.seconds;
  run.dialogsAnswered = spawned.dialogsAnswered;
  run.probeRan = fs::exists(record_);
  if (run.probeRan) run.record = ReadProbeRecord(record_);
  return run;
}

std::vector<std::string> LauncherTest::ProbeFileLines(const std::vector<BundleFile>& files) {
  std::vector<std::string> lines;
  for (const BundleFile& f : files) {
    // For an empty file no byte is folded in and the hash stays at its start value, so empty.dat
    // gives the line "empty.dat 0 2166136261".
    std::uint32_t hash = 2166136261u;  // FNV-1a, as the probe computes it
    for (std::uint8_t b : f.data) hash = (hash ^ b) * 16777619u;
    lines.push_back(f.name + " " + std::to_string(f.data.size()) + " " + std::to_string(hash));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> LauncherTest::SeenFiles(const ProbeRecord& record) {
  const auto found = record.find("file");
  std::vector<std::string> lines = found == record.end() ? std::vector<std::string>{} : found->second;
  std::sort(lines.begin(), lines.end());
  return lines;
}

void LauncherTest::ExpectEachAtOnceSeesItsOwnFiles(const std::vector<std::string>& launchers,
                                                   const std::vector<std::vector<BundleFile>>& files,
                                                   bool elevated) const {
  // Each launcher gets its own record file, and all are started before any is waited on, so the
  // runs overlap in the one temporary directory.
  const auto recordOf = [this](std::size_t i) { return area_.Child("record-" + std::to_string(i) + ".txt"); };
  std::vector<std::unique_ptr<StartedProcess>> running;
  for (std::size_t i = 0; i < launchers.size(); ++i) {
    SpawnRequest request{launchers[i], "launcher.exe /S", temp_, current_.string(), {{"PROBE_RECORD", recordOf(i)}},
                         false, {}};
    request.elevated = elevated;
    running.push_back(std::make_unique<StartedProcess>(request));
  }
  for (std::size_t i = 0; i < launchers.size(); ++i) {
    EXPECT_EQ(running[i]->Wait().exitCode, static_cast<unsigned long>(EXIT_OK)) << i;
    ASSERT_TRUE(std::filesystem::exists(recordOf(i))) << "setup program " << i << " did not run";
    EXPECT_EQ(SeenFiles(ReadProbeRecord(recordOf(i))), ProbeFileLines(files[i])) << i;
  }
}

std::string LauncherTest::ProbeParameters(const ProbeRecord& record) {
  // at() throws when the record has no commandline-utf8 line, failing the test rather than
  // returning an empty tail.
  const std::wstring line = FromUtf8(record.at("commandline-utf8").at(0));
  return Utf8(CommandLineTail(line.c_str()));
}

}  // namespace testing_support
