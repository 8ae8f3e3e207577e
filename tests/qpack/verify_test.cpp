// qpack verify: every fault a launcher would trip over gets its message and exit code 1.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "bundle_writer.h"
#include "package_writer.h"
#include "qpack_fixture.h"

namespace testing_support {
namespace {

// Wraps a bundle in a package with default options; the package-fault cases below then change
// single bytes of this output.
Bytes Package(const Bytes& bundle) { return EncodePackage(bundle.data(), bundle.size(), PackageOptions{}); }

// Two entries with launch index 1, so setup.exe (5000 bytes) is both the launch entry and the last
// entry. The EndsInData case depends on this for its "5000 bytes declared, 4999 there" message.
Bytes GoodBundle() {
  return EncodeBundle({{"readme.txt", ToBytes("read me")}, {"setup.exe", SampleData(5000, 2)}}, 1);
}

// Writes v little-endian: with v = 3, the bytes at..at+3 become 03 00 00 00. There is no bounds
// check, so at + 4 must not pass the end of b.
void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Returns the good bundle, unpackaged, with one 32-bit header field replaced. The offsets used
// below are 3 (declared entry count), 7 (launch flag) and 11 (launch index), as the message each
// case expects shows.
Bytes WithHeaderField(std::size_t at, std::uint32_t value) {
  Bytes b = GoodBundle();
  SetU32(b, at, value);
  return b;
}

// One case: a name for the test, a maker of the input file, and a fragment of the expected fault
// line.
struct Fault {
  std::string what;
  std::function<Bytes()> file;  // the file given to verify
  std::string message;          // part of the message it must print
};

// Lets googletest name a case by its what field instead of dumping its members.
void PrintTo(const Fault& f, std::ostream* out) { *out << f.what; }

class VerifyFinds : public QpackTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(VerifyFinds, TheFaultWithItsMessage) {
  // Each case writes its file afresh. It then needs exit code 1 and at least one line holding both
  // ": fault: " and the case's fragment. The fragment on a note or on any other line does not
  // count.
  WriteBytes(Path("input"), GetParam().file());
  const QpackRun run = Qpack({"verify", Path("input")});
  EXPECT_EQ(run.code, 1) << run.out;
  bool found = false;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    found = found || (line.find(": fault: ") != std::string::npos && line.find(GetParam().message) != std::string::npos);
  EXPECT_TRUE(found) << "no fault line with \"" << GetParam().message << "\" in\n" << run.out;
}

// The LZMA header is a properties byte, four bytes of dictionary size and eight of uncompressed
// size. So byte 9 is the fifth size byte, and setting it to 1 adds 2^32. Properties are (pb * 5 +
// lp) * 9 + lc: 225 is one past the largest, 9 * 5 * 5 - 1, and 4 + 9 * 1 gives lc 4, lp 1, pb 0.
// Byte 13 is the first byte after the header.
INSTANTIATE_TEST_SUITE_P(
    PackageFaults, VerifyFinds,
    ::testing::Values(
        Fault{"ShorterThanItsHeader", [] { return Bytes{0x5D, 0, 0}; }, "the package stream is 3 bytes, shorter than"},
        Fault{"PropertiesOf225", [] { Bytes p = Package(GoodBundle()); p[0] = 225; return p; }, "the properties byte 225"},
        Fault{"TooManyLiteralBits", [] { Bytes p = Package(GoodBundle()); p[0] = 4 + 9 * 1; return p; }, "lc 4 + lp 1"},
        Fault{"SizeOf4GiB", [] { Bytes p = Package(GoodBundle()); p[9] = 1; return p; }, "is 4 GiB or more"},
        Fault{"TruncatedData", [] { Bytes p = Package(GoodBundle()); p.resize(p.size() / 2); return p; },
              "cannot be decoded in full"},
        Fault{"CorruptData", [] { Bytes p = Package(GoodBundle()); p[13] = 0x55; return p; }, "cannot be decoded in full"}),
    [](const auto& info) { return info.param.what; });

// EndsInHeader and the WithHeaderField cases hand verify a bare bundle, while the others are
// packaged. The header is three bytes of magic and three 32-bit fields, 15 bytes, so resizing to
// 15 + 4 + 5 stops entry 0 inside its name. A name with a zero byte is reported up to that byte,
// as "a".
INSTANTIATE_TEST_SUITE_P(
    BundleFaults, VerifyFinds,
    ::testing::Values(
        Fault{"NoMagic", [] { Bytes b = GoodBundle(); b[0] = 'X'; return Package(b); }, "the bundle archive is not complete: it does not begin with \"HEN\""},
        Fault{"EndsInHeader", [] { Bytes b = GoodBundle(); b.resize(10); return b; }, "ends inside its 15-byte header"},
        Fault{"EndsInName", [] { Bytes b = GoodBundle(); b.resize(15 + 4 + 5); return Package(b); }, "entry 0 ends inside its name"},
        Fault{"EndsInData", [] { Bytes b = GoodBundle(); b.resize(b.size() - 1); return Package(b); }, "entry 1 (setup.exe) ends inside its data: 5000 bytes declared, 4999 there"},
        Fault{"FewerEntriesThanDeclared", [] { return WithHeaderField(3, 3); }, "it ends before entry 2 (3 declared)"},
        Fault{"NoEntries", [] { return Package(EncodeBundle({}, 0)); }, "holds no entries"},
        Fault{"NoLaunchFlag", [] { return WithHeaderField(7, 0); }, "no entry is designated to launch"},
        Fault{"LaunchIndexBeyond", [] { return WithHeaderField(11, 2); }, "the launch index 2 names no entry"},
        Fault{"EmptyLaunchEntry", [] { return Package(EncodeBundle({{"setup.exe", {}}}, 0)); }, "the launch entry setup.exe is empty"},
        Fault{"UnsafeName", [] { return Package(EncodeBundle({{"setup.exe", ToBytes("MZ")}, {"sub/file", ToBytes("x")}}, 0)); },
              "entry 1 (sub/file): not a safe bare file name"},
        Fault{"DeviceName", [] { return Package(EncodeBundle({{"setup.exe", ToBytes("MZ")}, {"AUX.log", ToBytes("x")}}, 0)); },
              "entry 1 (AUX.log): not a safe bare file name"},
        Fault{"ZeroInName", [] { return Package(EncodeBundle({{"setup.exe", ToBytes("MZ")}, {std::string("a\0b", 3), ToBytes("x")}}, 0)); },
              "entry 1 (a): its name holds a zero byte"},
        Fault{"SameNameOtherCase", [] { return Package(EncodeBundle({{"Setup.exe", ToBytes("MZ")}, {"SETUP.EXE", ToBytes("x")}}, 0)); },
              "entry 1 (SETUP.EXE): the same name as entry 0"},
        Fault{"TrailingDot", [] { return Package(EncodeBundle({{"setup.exe", ToBytes("MZ")}, {"notes.", ToBytes("x")}}, 0)); },
              "entry 1 (notes.): Windows drops its trailing dots"},
        Fault{"PathTooLongForATypicalTemp", [] { return Package(EncodeBundle({{"setup.exe", ToBytes("MZ")}, {std::string(210, 'p'), ToBytes("x")}}, 0)); },
              "its path would not fit in 259 bytes"},
        Fault{"NameOf260Bytes", [] { return Package(EncodeBundle({{"setup.exe", ToBytes("MZ")}, {std::string(260, 'q'), ToBytes("x")}}, 0)); },
              "its name is 260 bytes, more than 259"},
        Fault{"LauncherWithoutPackage", [] { return ReadBytes(BaseLauncher()); }, "it carries no \"PACKAGE\" 105 resource"}),
    [](const auto& info) { return info.param.what; });

// create binds a one-entry folder into the base launcher. verify must pass it and report the entry
// count and the launch entry.
TEST_F(QpackTest, VerifyPassesASoundLauncherAndNotesWhatIsHarmless) {
  MakeFolder("in", {{"setup.exe", ToBytes("MZ")}});
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "setup.exe", "--output", Path("s.exe"),
                   Path("in")}).code, 0);
  const QpackRun sound = Qpack({"verify", Path("s.exe")});
  EXPECT_EQ(sound.code, 0) << sound.out;
  EXPECT_NE(sound.out.find("OK, 1 entries, launch entry setup.exe"), std::string::npos) << sound.out;

  // A stray byte after the last entry and a package without a trailer are harmless. verify notes
  // each of them and still exits with 0.
  Bytes bundle = GoodBundle();
  bundle.push_back(0xAB);
  PackageOptions noTrailer;
  noTrailer.trailer = false;
  WriteBytes(Path("p.bin"), EncodePackage(bundle.data(), bundle.size(), noTrailer));
  const QpackRun noted = Qpack({"verify", Path("p.bin")});
  EXPECT_EQ(noted.code, 0) << noted.out;
  EXPECT_NE(noted.out.find("note: the package stream has no trailer"), std::string::npos) << noted.out;
  EXPECT_NE(noted.out.find("note: 1 bytes after the last entry are ignored"), std::string::npos) << noted.out;
}

TEST_F(QpackTest, InfoShowsBothHeaders) {
  WriteBytes(Path("p.bin"), Package(GoodBundle()));
  const QpackRun run = Qpack({"info", Path("p.bin")});
  EXPECT_EQ(run.code, 0) << run.err;
  // The size info prints is the bundle's full length, so it is computed from a fresh GoodBundle,
  // which gives the same bytes each time.
  EXPECT_NE(run.out.find("properties 0x5d (lc 3, lp 0, pb 2), dictionary 6144 bytes, size " +
                         std::to_string(GoodBundle().size()) + " bytes"), std::string::npos) << run.out;
  // The bundle header's three fields for GoodBundle: two entries, flag set, launch index 1.
  EXPECT_NE(run.out.find("entryCount 2, launchFlag 1, launchIndex 1"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace testing_support
