// A launcher made with --messages tells the person who started it (an empty command line, as a
// double-click starts it) why its run failed: a message box of its process, in their interface
// language, closed by the test as a person would; the exit code is then the table's. Started with a
// command line (unattended), the same launcher shows nothing and ends at once with the same code.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "bundle_writer.h"
#include "commands.h"
#include "exit_codes.h"
#include "launcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using Files = std::vector<BundleFile>;

// A small volume mounted for these tests (small_volume.sh): 1 MiB, too small for the runs below.
fs::path SmallVolume() { return fs::path(BinaryDirectory()).parent_path() / "small-volume"; }

// Bytes that do not compress: the package is as large as the bundle.
Bytes Incompressible(std::size_t size) {
  Bytes bytes(size);
  std::uint32_t state = 0x9E3779B9u;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
  }
  return bytes;
}

// What the box of each cause begins with, and for the space, the room it names after "{needed}".
struct Texts {
  std::wstring damaged, space, spaceNeeded, temp, launch;
};

// The texts for the interface language this process (and the launcher it starts) reports.
bool ExpectedTexts(Texts& texts) {
  switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_ENGLISH:
      texts = {L"The setup file is damaged and cannot be unpacked.", L"There is not enough free space on drive ",
               L"It needs %llu MB free.", L"The setup cannot use the folder for temporary files.",
               L"The setup program could not be started."};
      return true;
    case LANG_GERMAN:
      texts = {L"Die Setup-Datei ist beschädigt und kann nicht entpackt werden.",
               L"Auf Laufwerk ", L"Es werden %llu MB benötigt.",
               L"Das Setup kann den Ordner für temporäre Dateien nicht verwenden.",
               L"Das Setup-Programm konnte nicht gestartet werden."};
      return true;
    default:
      return false;
  }
}

class FailureBoxes : public LauncherTest {
 protected:
  // A launcher carrying `package`, made with --messages builtin.
  std::string Telling(const Bytes& package) {
    const std::string launcher = Variant(package, "telling.exe");
    EXPECT_EQ(RunQpack({"brand", "--quiet", "--messages", "builtin", launcher}), 0);
    return launcher;
  }

  // Runs `launcher`, reading and closing with OK every box it shows, as a person would.
  SpawnResult Run(const std::string& launcher, const std::string& commandLine, const fs::path& temp) {
    return Spawn(SpawnRequest{launcher, commandLine, temp, current_.string(), {{"PROBE_RECORD", record_}}, true, {}});
  }

  // Runs `launcher` as a double-click does and unattended: the first shows one box beginning with
  // `expected` (and holding `alsoHolds`), the second none, both ending with `code`.
  void ExpectTold(const std::string& launcher, const fs::path& temp, int code, const std::wstring& expected,
                  const std::wstring& alsoHolds = {}) {
    const SpawnResult told = Run(launcher, "telling.exe", temp);
    EXPECT_EQ(told.exitCode, static_cast<unsigned long>(code));
    ASSERT_EQ(told.dialogs.size(), 1u) << "one message box";
    const std::wstring& text = told.dialogs[0].text;
    EXPECT_EQ(text.rfind(expected, 0), 0u) << "the box says: " << fs::path(text).string();
    if (!alsoHolds.empty()) {
      EXPECT_NE(text.find(alsoHolds), std::wstring::npos) << fs::path(text).string();
    }
    EXPECT_FALSE(told.dialogs[0].title.empty()) << "a title";

    const SpawnResult unattended = Run(launcher, "telling.exe /S", temp);
    EXPECT_EQ(unattended.exitCode, static_cast<unsigned long>(code));
    EXPECT_TRUE(unattended.dialogs.empty()) << "a run with a command line shows no box";
  }

  void SetUp() override {
    // The run for German users (LC_ALL=de_DE.UTF-8) must have German as the interface language.
    const char* locale = std::getenv("LC_ALL");
    if (locale != nullptr && std::string(locale).rfind("de_", 0) == 0) {
      ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_GERMAN);
    }
    ASSERT_TRUE(ExpectedTexts(texts_)) << "an interface language of English or German";
  }

  Texts texts_;
};

TEST_F(FailureBoxes, ADamagedDownloadIsToldAsSuch) {
  Bytes package = StandardPackage();
  package.resize(package.size() * 2 / 3);
  ExpectTold(Telling(package), temp_, EXIT_BUNDLE_MAGIC, texts_.damaged);
}

TEST_F(FailureBoxes, ASetupProgramThatCannotStartIsToldAsSuch) {
  Files files = StandardFiles();
  files[3] = BundleFile{"setup.unknown-type", ToBytes("not a program")};
  ExpectTold(Telling(PackageOf(files, 3)), temp_, EXIT_LAUNCH_FAILED, texts_.launch);
}

TEST_F(FailureBoxes, ATemporaryFolderThatIsNotThereIsToldAsSuch) {
  ExpectTold(Telling(StandardPackage()), temp_ / "missing", EXIT_NO_TEMP_NAME, texts_.temp);
}

// The room a run needs is told before anything is written: the package, the bundle file and the
// entries beside it, in megabytes rounded up. Unattended, the same run fails writing its package.
TEST_F(FailureBoxes, ADriveWithoutRoomIsToldWithTheRoomItNeeds) {
  ASSERT_TRUE(fs::is_directory(SmallVolume())) << "mounted by small_volume.sh";
  for (const auto& entry : fs::directory_iterator(SmallVolume())) fs::remove_all(entry.path());
  Files files = StandardFiles();
  files.push_back({"data.bin", Incompressible(2u << 20)});
  const Bytes bundle = EncodeBundle(files, 3);
  const Bytes package = PackageOf(files, 3);
  const unsigned long long needed = package.size() + 2ull * bundle.size();
  wchar_t room[64];
  swprintf(room, 64, texts_.spaceNeeded.c_str(), (needed + (1u << 20) - 1) >> 20);
  ExpectTold(Telling(package), SmallVolume(), EXIT_PACKAGE_WRITE, texts_.space, room);
  EXPECT_TRUE(fs::is_empty(SmallVolume())) << "nothing is left on the volume";
}

}  // namespace
