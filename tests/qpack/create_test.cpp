// qpack create, list and extract: round trips, refusals, rebinding and reproducibility.
#include <gtest/gtest.h>

#include <filesystem>

#include "binding.h"
#include "byte_access.h"
#include "bundle_input.h"
#include "code_page.h"
#include "bundle_writer.h"
#include "file_bytes.h"
#include "package_writer.h"
#include "pe_image.h"
#include "qpack_fixture.h"
#include "resource_tree.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Builds `count` files named entry_00.bin, entry_01.bin and so on, each from SampleData with the
// index as its second argument. The first argument, i * 997 % 20000, differs from entry to entry:
// i = 0 gives 0, i = 3 gives 2991, and i = 21 gives 20937 % 20000 = 937.
std::vector<std::pair<std::string, Bytes>> ManyFiles(std::size_t count) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    // The %02zu padding keeps byte order equal to index order below 100 entries, so entry_03.bin
    // sorts fourth. The 32-byte buffer holds any name this format can make.
    std::snprintf(name, sizeof name, "entry_%02zu.bin", i);
    files.emplace_back(name, SampleData(i * 997 % 20000, static_cast<std::uint32_t>(i)));
  }
  return files;
}

// One round-trip case. `what` labels it for the test name and for PrintTo, `files` is the folder's
// contents as name and bytes, and `launch` is passed to --launch and must be among the files.
struct RoundTrip {
  std::string what;
  std::vector<std::pair<std::string, Bytes>> files;
  std::string launch;
};

// Lets gtest print a failing case by its label instead of dumping the file vectors.
void PrintTo(const RoundTrip& r, std::ostream* out) { *out << r.what; }

// Joins the QpackTest fixture, which supplies MakeFolder, Path, Qpack and temp_, with a RoundTrip
// parameter.
class CreateRoundTrip : public QpackTest, public ::testing::WithParamInterface<RoundTrip> {};

// A folder goes in sorted by name; list shows it so, extract gives the files back, and a second
// create makes the same bytes.
TEST_P(CreateRoundTrip, ListAndExtractGiveTheFilesBack) {
  // The folder is given as the single input, so create orders its files itself rather than keeping
  // a command-line order.
  const std::string folder = MakeFolder("in", GetParam().files);
  const QpackRun run = Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", GetParam().launch,
                              "--output", Path("setup.exe"), folder});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";

  // ListOf reads the bundle back out of setup.exe; an empty fault means it parsed.
  const BundleListing listing = ListOf(Path("setup.exe"));
  EXPECT_EQ(listing.fault, "");
  std::map<std::string, Bytes> expected(GetParam().files.begin(), GetParam().files.end());
  // Names are stored in code page 1252 and sorted by those bytes.
  const CodePage codePage;
  // Keyed by the encoded bytes, this map iterates in the order the bundle must hold, and each
  // value leads back to the UTF-8 name. In OddNames ".hidden" comes before "Setup Program.exe"
  // because 0x2E is below 0x53.
  std::map<std::string, std::string> byStoredName;
  for (const auto& file : expected) {
    std::string stored;
    // A false result would mean the case holds a name the code page cannot store, so the assertion
    // stops the test there.
    ASSERT_TRUE(codePage.Encode(fs::u8path(file.first), stored)) << file.first;
    byStoredName[stored] = file.first;
  }
  // Equal counts are asserted first so the `sorted` iterator below never passes the map's end.
  ASSERT_EQ(listing.entries.size(), expected.size());
  auto sorted = byStoredName.begin();
  // Each entry must carry the next stored name's bytes, and those bytes must decode back to the
  // original UTF-8 name.
  for (const ListedEntry& e : listing.entries) {
    EXPECT_EQ(e.name, sorted->first);
    EXPECT_EQ(codePage.Text(e.name), (sorted++)->second);
  }
  // Asserted non-negative before it is used as an index into entries.
  ASSERT_GE(listing.LaunchEntry(), 0);
  EXPECT_EQ(codePage.Text(listing.entries[listing.LaunchEntry()].name), GetParam().launch);

  // Extract writes into a fresh folder under the test's temp directory.
  const QpackRun extract = Qpack({"extract", "--quiet", "--output", Path("out"), Path("setup.exe")});
  ASSERT_EQ(extract.code, 0) << extract.err;
  // The whole name-to-bytes map is compared, so empty files, the 200-character name and all 42
  // entries must come back exactly.
  EXPECT_EQ(ListFiles(temp_.path() / "out"), expected);

  // A second run on the same folder with a different output name must give identical bytes.
  // Nothing that differs between the runs, the output's name included, may change the file.
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", GetParam().launch, "--output",
                   Path("again.exe"), folder}).code, 0);
  EXPECT_EQ(ReadBytes(Path("again.exe")), ReadBytes(Path("setup.exe"))) << "not reproducible";
}

// The lambda names each instance after `what`, which gtest requires to consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, CreateRoundTrip,
    ::testing::Values(
        RoundTrip{"EmptyFiles", {{"empty1", {}}, {"setup.exe", ToBytes("MZ program")}, {"zero.dat", {}}}, "setup.exe"},
        RoundTrip{"OddNames",
                  {{"Setup Program.exe", ToBytes("MZ")}, {".hidden", ToBytes("h")}, {"a.b.c.d", ToBytes("abcd")},
                   {"na\xC3\xAFve \xE2\x82\xAC.txt", ToBytes("utf-8")}, {std::string(200, 'n'), ToBytes("long")},
                   {"semi;colon,comma=eq+plus[1]", ToBytes("x")}},
                  "Setup Program.exe"},
        RoundTrip{"FortyTwoEntries", ManyFiles(42), "entry_03.bin"}),
    [](const auto& info) { return info.param.what; });

// Data that do not compress grow a little under LZMA1: such a bundle packs and comes back whole.
TEST_F(QpackTest, IncompressibleFilesPackAtEveryLevel) {
  Bytes noise(300000);
  std::uint32_t state = 99;
  // A linear congruential step from the fixed seed 99 makes the same noise on every run. The >> 23
  // takes the high bits of each 32-bit state, and the cast keeps the low 8 of those.
  for (auto& b : noise) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 23);
  MakeFolder("in", {{"noise.bin", noise}, {"setup.exe", ToBytes("MZ")}});
  // Levels 0 and 9 are each run into the same output name, so the second run overwrites n.exe.
  for (const char* level : {"0", "9"}) {
    const QpackRun run = Qpack({"create", "--quiet", "--level", level, "--launcher", BaseLauncher(), "--launch",
                                "setup.exe", "--output", Path("n.exe"), Path("in")});
    ASSERT_EQ(run.code, 0) << level << ": " << run.err;
    Bytes bundle;
    // ListOf also fills `bundle` with the bundle it recovers. At either level that must equal
    // EncodeBundle's bytes for the same files, so nothing is lost or changed.
    ListOf(Path("n.exe"), &bundle);
    EXPECT_EQ(bundle, EncodeBundle({{"noise.bin", noise}, {"setup.exe", ToBytes("MZ")}}, 1)) << level;
  }
}

// Files are read while they are compressed: one that changes meanwhile is named, and nothing is
// written.
TEST_F(QpackTest, AFileThatChangesWhileItIsReadIsNamed) {
  // a.bin is made here with 5000 and rewritten below with 4000 and then 6000, so it changes in
  // both directions after ReadBundleInput has gathered it.
  const std::string folder = MakeFolder("in", {{"a.bin", SampleData(5000, 1)}, {"setup.exe", ToBytes("MZ")}});
  BundleInput input;
  // The input is gathered once, before any change; an empty string means no fault.
  ASSERT_EQ(ReadBundleInput({folder}, "setup.exe", CodePage(), input), "");
  for (const std::size_t size : {std::size_t{4000}, std::size_t{6000}}) {
    WriteBytes(fs::path(folder) / "a.bin", SampleData(size, 1));
    // A fresh stream is built from the same gathered input for each change.
    BundleStream stream(input);
    std::vector<std::uint8_t> chunk(1 << 16);
    // Draining in 64 KiB chunks until Read returns 0 drives the whole read, so the change is met
    // along the way and Error holds the message afterwards.
    while (stream.Read(chunk.data(), chunk.size()) > 0) {
    }
    EXPECT_NE(stream.Error().find("a.bin"), std::string::npos) << size << ": " << stream.Error();
  }
}

// A package made once binds into launchers of both widths: the result is the launcher create makes
// from the files; anything but a package stream is refused.
TEST_F(QpackTest, CreateBindsAPackageMadeBefore) {
  const std::string folder = MakeFolder("in", {{"a.bin", SampleData(20000, 4)}, {"setup.exe", ToBytes("MZ")}});
  // package makes p.bin without a launcher; binding it later must match a create from the files
  // directly.
  ASSERT_EQ(Qpack({"package", "--launch", "setup.exe", "--output", Path("p.bin"), folder}).code, 0);
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "setup.exe", "--output",
                   Path("from-files.exe"), folder}).code, 0);
  const QpackRun bound = Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--package", Path("p.bin"),
                                "--output", Path("from-package.exe")});
  ASSERT_EQ(bound.code, 0) << bound.err;
  // Byte equality shows that a bound package gives the same launcher as creating straight from the
  // folder.
  EXPECT_EQ(ReadBytes(Path("from-package.exe")), ReadBytes(Path("from-files.exe")));

  // A finished launcher passed as --package is refused with 3, the refusal code.
  EXPECT_EQ(Qpack({"create", "--launcher", BaseLauncher(), "--package", Path("from-files.exe"), "--output",
                   Path("x.exe")}).code, 3);
  // Without --launcher the run is a usage fault, code 2. Neither refused run may leave x.exe
  // behind.
  EXPECT_EQ(Qpack({"create", "--package", Path("p.bin"), "--launch", "setup.exe", "--output", Path("x.exe")}).code, 2);
  EXPECT_FALSE(fs::exists(Path("x.exe")));
}

// Files named one by one stay in command-line order, zeta before alpha, and the launch entry's
// index follows that order.
TEST_F(QpackTest, AListOfFilesKeepsItsOrder) {
  MakeFolder("in", {{"zeta", ToBytes("z")}, {"alpha", ToBytes("a")}, {"setup.exe", ToBytes("MZ")}});
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "setup.exe", "--output",
                   Path("s.exe"), Path("in/zeta"), Path("in/setup.exe"), Path("in/alpha")}).code, 0);
  const BundleListing listing = ListOf(Path("s.exe"));
  ASSERT_EQ(listing.entries.size(), 3u);
  EXPECT_EQ(listing.entries[0].name, "zeta");
  EXPECT_EQ(listing.entries[1].name, "setup.exe");
  EXPECT_EQ(listing.entries[2].name, "alpha");
  EXPECT_EQ(listing.LaunchEntry(), 1);
}

// A bundle file lists as it stands, whatever its names hold; JSON escapes what it must.
TEST_F(QpackTest, ListMarksTheLaunchEntryAndWritesJson) {
  // The name holds a quote, backslashes and one byte above 0x7F. It is written straight into a
  // bundle file, so no folder name rules apply.
  WriteBytes(Path("b.bundle"), EncodeBundle({{"a \"quoted\"\\name\xE9", ToBytes("q")}, {"setup.exe", ToBytes("MZ!")}}, 1));
  const QpackRun text = Qpack({"list", Path("b.bundle")});
  EXPECT_EQ(text.code, 0);
  // The text form shows index, size and name, with (launch) after the launch entry; the spaces in
  // this string fix the expected column widths.
  EXPECT_NE(text.out.find("    1           3  setup.exe  (launch)\n"), std::string::npos) << text.out;
  const QpackRun json = Qpack({"list", "--json", Path("b.bundle")});
  EXPECT_NE(json.out.find("\"kind\": \"bundle archive\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"index\": 0, \"name\": \"a \\\"quoted\\\"\\\\name\\u00e9\", \"size\": 1, \"launch\": false}"),
            std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"index\": 1, \"name\": \"setup.exe\", \"size\": 3, \"launch\": true}"), std::string::npos);
}

// Every refusal names the offending file and leaves an existing output as it was.
struct Refusal {
  std::string what;
  std::vector<std::string> names;  // files of the folder; the launch entry is setup.exe
  std::string message;             // part of the message
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what; }

class CreateRefuses : public QpackTest, public ::testing::WithParamInterface<Refusal> {};

// Each file holds its own name as contents. A previous output is written first, so the test can
// see that a refusal leaves it untouched and leaves no setup-out.exe.partial beside it.
TEST_P(CreateRefuses, WithAMessageAndNoOutput) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const std::string& name : GetParam().names) files.emplace_back(name, ToBytes(name));
  const std::string folder = MakeFolder("in", files);
  WriteBytes(Path("setup-out.exe"), ToBytes("previous output"));
  const QpackRun run = Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "setup.exe", "--output",
                              Path("setup-out.exe"), folder});
  // 3 is the refusal code. The message only has to contain the case's fragment, which names the
  // offending file.
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(Path("setup-out.exe")), ToBytes("previous output"));
  EXPECT_FALSE(fs::exists(Path("setup-out.exe.partial")));
}

// Built at run time so the list can differ by platform; the first two cases run everywhere.
std::vector<Refusal> Refusals() {
  std::vector<Refusal> cases = {
      {"LaunchEntryMissing", {"readme.txt"}, "the launch entry setup.exe is not among the files"},
      {"NoFiles", {}, "no files"},
  };
#ifndef _WIN32
  // Names a Windows file system cannot hold (or holds as one), so only here can they be files.
  cases.insert(cases.end(), {
      {"SameNameInOtherCase", {"setup.exe", "README.txt", "readme.TXT"}, "letter case ignored"},
      {"SameNameInOtherCaseBeyondAscii", {"setup.exe", "\xC3\x84pfel.txt", "\xC3\xA4pfel.txt"}, "letter case ignored"},
      {"Colon", {"setup.exe", "a:b"}, "a:b: the name cannot be"},
      {"Backslash", {"setup.exe", "a\\b"}, "a\\b: the name cannot be"},
      {"ControlByte", {"setup.exe", "tab\there"}, "tab\there: the name cannot be"},
      {"DeviceName", {"setup.exe", "CON"}, "CON: the name cannot be"},
      {"DeviceNameWithExtension", {"setup.exe", "nul.txt"}, "nul.txt: the name cannot be"},
      {"NumberedDevice", {"setup.exe", "com1"}, "com1: the name cannot be"},
      // Windows also reserves COM and LPT with a superscript digit (B9 in code page 1252).
      {"DeviceWithASuperscriptDigit", {"setup.exe", "COM\xC2\xB9.txt"}, "COM\xC2\xB9.txt: the name cannot be"},
      {"TrailingDot", {"setup.exe", "readme."}, "readme.: Windows drops"},
      {"TrailingBlank", {"setup.exe", "readme "}, "readme : Windows drops"},
  });
#endif
  return cases;
}

// ValuesIn takes the vector Refusals returns, and names again come from `what`.
INSTANTIATE_TEST_SUITE_P(Names, CreateRefuses, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return info.param.what; });

// Two explicit files come from different folders and their names differ only in letter case. The
// second one given is the one the message names.
TEST_F(QpackTest, AListRefusesTwoFilesWhoseNamesDifferInCaseOnly) {
  MakeFolder("a", {{"Setup.exe", ToBytes("one")}});
  MakeFolder("b", {{"SETUP.EXE", ToBytes("two")}});
  const QpackRun run = Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "Setup.exe", "--output",
                              Path("s.exe"), Path("a/Setup.exe"), Path("b/SETUP.EXE")});
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.err.find("SETUP.EXE: a second file named SETUP.EXE (letter case ignored"), std::string::npos) << run.err;
}

// The launch entry is found as Windows finds a file: whatever the letter case it is named in.
TEST_F(QpackTest, TheLaunchEntryIsFoundWhateverItsLetterCase) {
  // Setup.EXE must find setup.exe. The entry keeps the folder's spelling, and its index is 1
  // because readme.txt sorts before setup.exe.
  const std::string folder = MakeFolder("in", {{"setup.exe", ToBytes("MZ")}, {"readme.txt", ToBytes("r")}});
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "Setup.EXE", "--output", Path("s.exe"),
                   folder})
                .code,
            0);
  const BundleListing listing = ListOf(Path("s.exe"));
  ASSERT_EQ(listing.LaunchEntry(), 1);
  EXPECT_EQ(listing.entries[1].name, "setup.exe");
}

// The output's folder does not exist. create ends with 4 and makes none of the missing folders.
TEST_F(QpackTest, AnOutputThatCannotBeWrittenLeavesNothing) {
  MakeFolder("in", {{"setup.exe", ToBytes("MZ")}});
  const QpackRun run = Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "setup.exe", "--output",
                              Path("missing/dir/setup.exe"), Path("in")});
  EXPECT_EQ(run.code, 4);
  EXPECT_FALSE(fs::exists(Path("missing")));
}

// Each argument list, from an empty one to a bad level or dictionary value, must end with usage
// code 2. The command and the argument count are printed so a failing list can be told apart.
TEST_F(QpackTest, UsageFaultsAreCode2) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"create", "--launch"}, {"create", "--output", "x", "in"}, {"create", "--bogus"},
           {"create", "--level", "10", "--launch", "a", "--output", "o", "in"},
           {"create", "--dictionary", "1K", "--launch", "a", "--output", "o", "in"},
           {"list"}, {"extract", "file"}}) {
    EXPECT_EQ(Qpack(args).code, 2) << (args.empty() ? "" : args[0]) << " " << args.size();
  }
  // --help is not a fault: it returns 0, and its text describes the exit codes.
  const QpackRun help = Qpack({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("exit codes"), std::string::npos);
  EXPECT_EQ(Qpack({"--version"}).out, "qpack 1.0.1.901\n");
}

// --dictionary 64K must reach the header as 65536, so K counts 1024 bytes. ReadInput must also
// recognise p.bin as a package on its own.
TEST_F(QpackTest, LevelAndDictionaryReachTheHeader) {
  MakeFolder("in", {{"setup.exe", SampleData(300000, 1)}});
  ASSERT_EQ(Qpack({"package", "--launch", "setup.exe", "--level", "1", "--dictionary", "64K", "--output",
                   Path("p.bin"), Path("in")}).code, 0);
  InputFile input;
  ASSERT_EQ(ReadInput(Path("p.bin"), input), "");
  EXPECT_EQ(input.kind, InputKind::Package);
  PackageHeader header;
  ASSERT_TRUE(ReadPackageHeader(input, header));
  EXPECT_EQ(header.dictionarySize, 65536u);
  // list reads a package file as well, with its single entry.
  EXPECT_EQ(ListOf(Path("p.bin")).entries.size(), 1u);
}

// Binding into a launcher that already carries a package replaces it, keeps every other resource
// byte for byte, and drops a certificate table.
TEST_F(QpackTest, RebindingReplacesThePackageAndKeepsTheOtherResources) {
  // first.exe already carries a package. Using it as the launcher for a second create must give
  // the same bytes as binding into the base launcher directly.
  MakeFolder("one", {{"setup.exe", SampleData(100000, 3)}});
  MakeFolder("two", {{"tiny.exe", ToBytes("MZ")}});
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "setup.exe", "--output",
                   Path("first.exe"), Path("one")}).code, 0);
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", Path("first.exe"), "--launch", "tiny.exe", "--output",
                   Path("second.exe"), Path("two")}).code, 0);
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "tiny.exe", "--output",
                   Path("direct.exe"), Path("two")}).code, 0);
  EXPECT_EQ(ReadBytes(Path("second.exe")), ReadBytes(Path("direct.exe")));

  // The resource leaves of the base launcher and of the rebound one are compared one by one.
  PeImage base, bound;
  ASSERT_EQ(ParsePeImage(ReadBytes(BaseLauncher()), base), "");
  ASSERT_EQ(ParsePeImage(ReadBytes(Path("second.exe")), bound), "");
  std::vector<ResourceLeaf> before, after;
  ASSERT_EQ(ReadResourceLeaves(base, before), "");
  ASSERT_EQ(ReadResourceLeaves(bound, after), "");
  // Exactly one leaf is added, PACKAGE, and it comes first, so base leaf i matches bound leaf i +
  // 1.
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after[0].type.Text(), "PACKAGE");
  for (std::size_t i = 0; i < before.size(); ++i) {
    const ResourceLeaf& a = before[i];
    const ResourceLeaf& b = after[i + 1];
    EXPECT_EQ(a.type.Text() + "/" + a.name.Text(), b.type.Text() + "/" + b.name.Text());
    // dataOffset indexes each image's own bytes, so the data compare byte for byte wherever each
    // image holds them.
    EXPECT_EQ(Bytes(base.bytes.begin() + a.dataOffset, base.bytes.begin() + a.dataOffset + a.size),
              Bytes(bound.bytes.begin() + b.dataOffset, bound.bytes.begin() + b.dataOffset + b.size));
  }
  // The header checksum must agree with one computed over the rebound bytes.
  EXPECT_EQ(GetU32(bound.bytes, bound.ChecksumOffset()), ComputePeChecksum(bound.bytes, bound.ChecksumOffset()));
}

TEST_F(QpackTest, BindingDropsACertificateTableWithAWarning) {
  // A certificate table appended as a signer would: 8-aligned at the end, named by directory 4.
  Bytes launcher = ReadBytes(BaseLauncher());
  PeImage image;
  ASSERT_EQ(ParsePeImage(launcher, image), "");
  // The certificate table is placed at the old end of the file.
  const auto certAt = static_cast<std::uint32_t>(launcher.size());
  // 64 bytes of 0xCE act as a marker that must be gone from the end of the output.
  launcher.resize(launcher.size() + 64, 0xCE);
  // Directory entry 4 holds the table's file offset, and four bytes later its size.
  PutU32(launcher, image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY), certAt);
  PutU32(launcher, image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY) + 4, 64);
  WriteBytes(Path("signed.exe"), launcher);
  MakeFolder("in", {{"setup.exe", ToBytes("MZ")}});

  const QpackRun run = Qpack({"create", "--quiet", "--launcher", Path("signed.exe"), "--launch", "setup.exe",
                              "--output", Path("out.exe"), Path("in")});
  ASSERT_EQ(run.code, 0) << run.err;
  // Dropping the table still succeeds, with a warning on standard error.
  EXPECT_NE(run.err.find("warning"), std::string::npos);
  PeImage bound;
  ASSERT_EQ(ParsePeImage(ReadBytes(Path("out.exe")), bound), "");
  // The directory entry is cleared, and the marker bytes are absent from the output's last 64
  // bytes.
  EXPECT_EQ(bound.directories[PE_CERTIFICATE_DIRECTORY].rva, 0u);
  EXPECT_EQ(bound.directories[PE_CERTIFICATE_DIRECTORY].size, 0u);
  EXPECT_EQ(std::count(bound.bytes.end() - 64, bound.bytes.end(), 0xCE), 0);
  EXPECT_EQ(ListOf(Path("out.exe")).entries.size(), 1u);
}

TEST_F(QpackTest, ExtractKeepsEveryEntryInsideTheFolder) {
  // Entry 1's name climbs out of the folder with ../.
  const Bytes bundle = EncodeBundle({{"fine.txt", ToBytes("ok")}, {"../escaped.txt", ToBytes("bad")}}, 0);
  WriteBytes(Path("evil.bundle"), bundle);
  const QpackRun run = Qpack({"extract", "--quiet", "--output", Path("out"), Path("evil.bundle")});
  // Extract stops with 3 and names entry 1. fine.txt, which comes before it, stays extracted, and
  // nothing lands beside out.
  EXPECT_EQ(run.code, 3);
  EXPECT_NE(run.err.find("entry 1 (../escaped.txt): not a safe bare file name"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("escaped.txt")));
  EXPECT_EQ(ListFiles(temp_.path() / "out"), (std::map<std::string, Bytes>{{"fine.txt", ToBytes("ok")}}));
}

}  // namespace
}  // namespace testing_support
