// qpack on what a release engineer may hand it: folders holding more than files, output folders
// holding links, names outside ASCII, outputs that are inputs, executables that are no launcher,
// damaged packages, and the help and messages of every command.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "bundle_writer.h"
#include "code_page.h"
#include "package_writer.h"
#include "qpack_fixture.h"
#include "synthetic_image.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

class QpackSafety : public QpackTest {
 protected:
  // create of `folder` into `output`, setup.exe to launch, with `more` options.
  QpackRun Create(const std::string& folder, const std::string& output, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "setup.exe",
                                     "--output", output};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(folder);
    return Qpack(args);
  }
};

#ifndef _WIN32
// A bundle holds files only: a folder with anything else is refused, everything named (up to five,
// then a count), and nothing is written. Without this, a subfolder's files were lost unnoticed.
TEST_F(QpackSafety, AFolderHoldingMoreThanFilesIsRefusedByName) {
  const std::string folder = MakeFolder("in", {{"setup.exe", ToBytes("MZ")}});
  fs::create_directory(fs::path(folder) / "inner");
  WriteBytes(fs::path(folder) / "inner" / "a.txt", ToBytes("a"));
  ASSERT_EQ(mkfifo((fs::path(folder) / "pipe").c_str(), 0600), 0);
  fs::create_symlink("does-not-exist", fs::path(folder) / "dangling");
  fs::create_symlink("setup.exe", fs::path(folder) / "setup-link.exe");  // a link to a file is that file
  const QpackRun run = Create(folder, Path("out.exe"));
  EXPECT_EQ(run.code, 3);
  for (const char* named : {"dangling (a link that leads nowhere)", "inner (a folder)", "pipe (a FIFO)"})
    EXPECT_NE(run.err.find(named), std::string::npos) << named << " in " << run.err;
  EXPECT_EQ(run.err.find("setup-link.exe"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("out.exe")));

  for (int i = 0; i < 6; ++i) fs::create_directory(fs::path(folder) / ("sub" + std::to_string(i)));
  const QpackRun many = Create(folder, Path("out.exe"));
  EXPECT_EQ(many.code, 3);
  EXPECT_NE(many.err.find(" and 4 more;"), std::string::npos) << many.err;
}
#endif

// extract never writes outside its folder: a link already there, to a file outside or to nothing,
// is replaced by the entry's file, and what it pointed at stays as it was (or absent).
TEST_F(QpackSafety, ExtractReplacesLinksInItsFolderAndNeverFollowsThem) {
  const std::string folder = MakeFolder("in", {{"AUTHORS", ToBytes("entry")}, {"NEWS", ToBytes("news")},
                                               {"setup.exe", ToBytes("MZ")}});
  ASSERT_EQ(Create(folder, Path("l.exe")).code, 0);
#ifdef _WIN32
  // Wine makes no links itself: a fixture laid them beside the test programs, in a folder for each
  // run; this run takes the first that no run has taken.
  const fs::path area = fs::path(BaseLauncher()).parent_path() / ".." / "qpack-link-area";
  fs::path out;
  for (int n = 1; n <= 5 && out.empty(); ++n) {
    const fs::path folder = area / ("out-" + std::to_string(n));
    if (fs::exists(folder) && !fs::exists(area / ("taken-" + std::to_string(n)))) out = folder;
    if (!out.empty()) WriteBytes(area / ("taken-" + std::to_string(n)), {});
  }
  ASSERT_FALSE(out.empty()) << "every folder make_link_area.sh laid has been taken: run it again";
  const fs::path victim = area / "victim.txt";
  const fs::path elsewhere = area / "elsewhere.txt";
#else
  const fs::path out = temp_.path() / "out";
  const fs::path victim = temp_.path() / "victim.txt";
  const fs::path elsewhere = temp_.path() / "elsewhere.txt";
  fs::create_directory(out);
  WriteBytes(victim, ToBytes("victim"));
  fs::create_symlink("../victim.txt", out / "AUTHORS");
  fs::create_symlink("../elsewhere.txt", out / "NEWS");
#endif
  ASSERT_EQ(ReadBytes(victim), ToBytes("victim")) << "the fixture's files are missing";
  const QpackRun run = Qpack({"extract", "--quiet", "--output", out.string(), Path("l.exe")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadBytes(victim), ToBytes("victim"));
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_FALSE(fs::is_symlink(out / "AUTHORS"));
  EXPECT_EQ(ReadBytes(out / "AUTHORS"), ToBytes("entry"));
  EXPECT_EQ(ReadBytes(out / "NEWS"), ToBytes("news"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), 3u) << "nothing but the entries: no part files";
}

// Names are stored in the launcher's code page whatever system packs them, shown and extracted
// in their own characters; a name the code page cannot spell is refused by name.
struct NameCase {
  std::string what;
  std::string name;   // UTF-8
  std::string codePage;
  std::string stored;  // the bytes in the bundle
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class StoredNames : public QpackSafety, public ::testing::WithParamInterface<NameCase> {};

TEST_P(StoredNames, AreTheCodePagesBytesAndComeBackAsTheyWere) {
  const NameCase& c = GetParam();
  const std::string folder = MakeFolder("in", {{c.name, ToBytes("text")}, {"setup.exe", ToBytes("MZ")}});
  std::vector<std::string> option;
  if (!c.codePage.empty()) option = {"--codepage", c.codePage};
  ASSERT_EQ(Create(folder, Path("n.exe"), option).code, 0);
  const BundleListing listing = ListOf(Path("n.exe"));
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[listing.LaunchEntry() == 0 ? 1 : 0].name, c.stored);

  std::vector<std::string> list = {"list"};
  list.insert(list.end(), option.begin(), option.end());
  list.push_back(Path("n.exe"));
  EXPECT_NE(Qpack(list).out.find("  " + c.name + "\n"), std::string::npos);
  std::vector<std::string> extract = {"extract", "--quiet", "--output", Path("out")};
  extract.insert(extract.end(), option.begin(), option.end());
  extract.push_back(Path("n.exe"));
  ASSERT_EQ(Qpack(extract).code, 0);
  EXPECT_EQ(ReadBytes(temp_.path() / "out" / fs::u8path(c.name)), ToBytes("text"));
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, StoredNames,
    ::testing::Values(NameCase{"German", "Pr\xC3\xA4sentation.txt", "", "Pr\xE4sentation.txt"},
                      NameCase{"Euro", "\xE2\x82\xAC.txt", "1252", "\x80.txt"},
                      NameCase{"Cyrillic", "\xD0\x96\xD1\x83\xD0\xBA.txt", "1251", "\xC6\xF3\xEA.txt"},
                      NameCase{"Greek", "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7.txt", "1253",
                               "\xC5\xEB\xDD\xED\xE7.txt"},
                      // The second byte of each character is one that code page 1252 reads as a
                      // backslash, a bar or a letter: in 932 it is part of the character.
                      NameCase{"Japanese", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.exe", "932",
                               "\x83\x5C\x83\x74\x83\x67.exe"},
                      NameCase{"JapaneseMinus", "\xEF\xBC\x8D.txt", "932", "\x81\x7C.txt"}),
    [](const auto& info) { return info.param.what; });

TEST_F(QpackSafety, ANameTheCodePageCannotSpellIsRefusedByName) {
  const std::string folder = MakeFolder("in", {{"\xD0\x96\xD1\x83\xD0\xBA.txt", ToBytes("t")}, {"setup.exe", ToBytes("MZ")}});
  const QpackRun run = Create(folder, Path("n.exe"));
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.err.find("\xD0\x96\xD1\x83\xD0\xBA.txt: code page 1252 cannot spell"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("n.exe")));
  EXPECT_EQ(Create(folder, Path("n.exe"), {"--codepage", "437"}).code, 2);
}

// The output must not replace an input, nor is any executable a launcher.
TEST_F(QpackSafety, RefusesOutputsThatAreInputsAndExecutablesThatAreNoLauncher) {
  const std::string folder = MakeFolder("in", {{"setup.exe", ToBytes("MZ")}, {"data.bin", ToBytes("data")}});
  const Bytes launcher = ReadBytes(BaseLauncher());
  WriteBytes(Path("base.exe"), launcher);

  QpackRun run = Create(folder, folder + "/data.bin");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("is also an input"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(fs::path(folder) / "data.bin"), ToBytes("data"));

  run = Qpack({"create", "--quiet", "--launcher", Path("base.exe"), "--launch", "setup.exe", "--output",
               Path("base.exe"), folder});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(ReadBytes(Path("base.exe")), launcher);

  EXPECT_EQ(Qpack({"create", "--launcher", Path("base.exe"), "--x64", "--launch", "setup.exe", "--output",
                   Path("x.exe"), folder}).code, 2);

  WriteBytes(Path("program.exe"), MakeSyntheticImage(false, {}));
  run = Qpack({"create", "--quiet", "--launcher", Path("program.exe"), "--launch", "setup.exe", "--output",
               Path("x.exe"), folder});
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.err.find("not a launcher of this project (no splash bitmap 106, no icon group 101, no version block)"),
            std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("x.exe")));
}

// With any byte of the package's last 40 flipped, verify passes only where the launcher would
// unpack exactly the bundle packed: every damage in the LZMA data is found, since the data must
// end cleanly at the declared size; the trailer, which nothing reads, only draws a note.
TEST_F(QpackSafety, VerifyFindsDamageAtThePackagesEnd) {
  const Bytes bundle = EncodeBundle({{"readme.txt", SampleData(30000, 1)}, {"setup.exe", SampleData(50000, 2)}}, 1);
  const Bytes package = EncodePackage(bundle.data(), bundle.size(), PackageOptions{});
  for (std::size_t back = 1; back <= 40; ++back) {
    Bytes damaged = package;
    damaged[damaged.size() - back] ^= 0x20;
    WriteBytes(Path("damaged.pkg"), damaged);
    const QpackRun run = Qpack({"verify", "--quiet", Path("damaged.pkg")});
    if (back <= 8) {
      EXPECT_EQ(run.code, 0) << back << ": " << run.out;
      EXPECT_NE(run.out.find("no trailer"), std::string::npos) << back;
      Bytes decoded;
      ListOf(Path("damaged.pkg"), &decoded);
      EXPECT_EQ(decoded, bundle) << back;
    } else {
      EXPECT_EQ(run.code, 1) << back << ": " << run.out;
    }
  }
  const QpackRun clean = Qpack({"verify", Path("damaged.pkg")});
  EXPECT_NE(clean.out.find(": not visible: the format carries no checksum"), std::string::npos) << clean.out;
}

// Every command answers --help with its own usage; failures name the file and the system's reason.
TEST_F(QpackSafety, EveryCommandHasHelpAndErrorsSayWhy) {
  for (const char* command : {"create", "package", "sign", "list", "verify", "extract", "info"}) {
    const QpackRun help = Qpack({command, "--help"});
    EXPECT_EQ(help.code, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: qpack ") + command, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("exit codes"), std::string::npos) << command;
  }
  const std::string folder = MakeFolder("in", {{"setup.exe", ToBytes("MZ")}});
  const QpackRun unwritable = Create(folder, Path("no-such-folder/o.exe"));
  EXPECT_EQ(unwritable.code, 4);
  EXPECT_NE(unwritable.err.find("cannot write " + Path("no-such-folder/o.exe") + ": No such file or directory"),
            std::string::npos) << unwritable.err;
  const QpackRun unreadable = Qpack({"list", Path("missing.exe")});
  EXPECT_EQ(unreadable.code, 3);
  EXPECT_NE(unreadable.err.find("missing.exe: cannot be read: No such file or directory"), std::string::npos)
      << unreadable.err;

  for (const std::vector<std::string>& sign :
       {std::vector<std::string>{"sign", "--certificate", Path("none.pem"), "--key", Path("none.key"), Path("x.exe")},
        std::vector<std::string>{"create", "--certificate", Path("none.pem"), "--key", Path("none.key"), "--launcher",
                                 BaseLauncher(), "--launch", "setup.exe", "--output", Path("s.exe"), folder}}) {
    const QpackRun run = Qpack(sign);
    EXPECT_EQ(run.code, 3) << sign[0] << ": " << run.err;
    EXPECT_NE(run.err.find("none.pem: cannot be read: No such file or directory"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line, no OpenSSL dump: " << run.err;
  }
  EXPECT_FALSE(fs::exists(Path("s.exe")));
}

}  // namespace
}  // namespace testing_support
