// qpack's branding: a launcher with the release's own icon, splash picture, version block and
// execution level, read back; what it refuses; and under Windows, what the system reads of it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

#include "byte_access.h"
#include "file_bytes.h"
#include "icon_file.h"
#include "launcher_image.h"
#include "little_endian.h"
#include "manifest.h"
#include "qpack_fixture.h"
#include "replace_resources.h"
#include "resource_tree.h"
#include "synthetic_image.h"
#include "version_block.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Writes the low byte first, giving the little-endian order that the ICO and BMP headers below
// need.
void AppendU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// An .ico of two images: 16 x 16 at 32 bits as a bitmap, and 256 x 256 as a PNG.
Bytes IconFile() {
  // BITMAPINFOHEADER: size 40, width 16 and height 32, because an icon bitmap counts its colour
  // rows and its mask rows together.
  Bytes bitmap;
  for (std::uint32_t field : {40u, 16u, 32u}) AppendU32(bitmap, field);
  AppendU16(bitmap, 1);
  AppendU16(bitmap, 32);
  for (int i = 0; i < 6; ++i) AppendU32(bitmap, 0);
  // Each pixel differs, so a test that compares bytes would catch a swapped or truncated image.
  for (int i = 0; i < 16 * 16; ++i) AppendU32(bitmap, 0xFF2060A0u + static_cast<std::uint32_t>(i));
  // The AND mask has 16 rows of 1 bit per pixel, each padded to 4 bytes: 64 bytes in all.
  bitmap.resize(bitmap.size() + 16 * 4, 0);  // the mask
  // Only the eight-byte PNG signature is real; resize pads the data to 64 bytes with 7s.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.resize(64, 7);
  Bytes ico;
  // ICONDIR: reserved 0, type 1 for icons, then the count of two entries.
  AppendU16(ico, 0);
  AppendU16(ico, 1);
  AppendU16(ico, 2);
  // The first image starts after the 6-byte header and two 16-byte directory entries, at 38; the
  // bitmap is 40 + 1024 + 64 = 1128 bytes, so the PNG lands at 1166.
  std::uint32_t offset = 6 + 2 * 16;
  for (const auto& [size, image] : {std::pair{16, &bitmap}, std::pair{0, &png}}) {
    // Width and height are one byte each, so the 256 x 256 PNG is written as 0, which the format
    // reads as 256.
    ico.insert(ico.end(), {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size), 0, 0});
    AppendU16(ico, 1);
    AppendU16(ico, 32);
    AppendU32(ico, static_cast<std::uint32_t>(image->size()));
    AppendU32(ico, offset);
    offset += static_cast<std::uint32_t>(image->size());
  }
  // The images are appended in the order of their entries, which keeps the offsets computed above
  // true.
  ico.insert(ico.end(), bitmap.begin(), bitmap.end());
  ico.insert(ico.end(), png.begin(), png.end());
  return ico;
}

// A .bmp of `width` x `height` at `bits` per pixel, `compression` 0 (none) or 1 (RLE8).
Bytes BitmapFile(int width, int height, std::uint16_t bits, std::uint32_t compression = 0) {
  // The row stride is the pixel bytes rounded up to a multiple of 4: 300 pixels at 24 bits give
  // 900 bytes, and 40 at 32 bits give 160.
  const std::uint32_t row = (static_cast<std::uint32_t>(width) * bits / 8 + 3) / 4 * 4;
  const std::uint32_t pixels = row * static_cast<std::uint32_t>(height);
  Bytes file = {'B', 'M'};
  // The file size is the 14-byte file header plus the 40-byte info header plus the pixels; for 300
  // x 120 at 24 bits that is 54 + 108000.
  AppendU32(file, 54 + pixels);
  AppendU32(file, 0);
  AppendU32(file, 54);
  for (std::uint32_t field : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) AppendU32(file, field);
  AppendU16(file, 1);
  AppendU16(file, bits);
  // Compression, image size 0, equal horizontal and vertical resolution, and zero used and
  // important colours. With compression 1 only this field changes, and the pixel bytes keep their
  // uncompressed size.
  for (std::uint32_t field : {compression, 0u, 2834u, 2834u, 0u, 0u}) AppendU32(file, field);
  // The pixel pattern wraps at 256, so the data is not all zero.
  for (std::uint32_t i = 0; i < pixels; ++i) file.push_back(static_cast<std::uint8_t>(i * 7));
  return file;
}

class Branding : public QpackTest {
 protected:
  // base.exe is a copy of the base launcher, so tests that brand in place never touch the
  // original.
  Branding() {
    WriteBytes(Path("brand.ico"), IconFile());
    WriteBytes(Path("brand.bmp"), BitmapFile(300, 120, 24));
    WriteBytes(Path("base.exe"), ReadBytes(BaseLauncher()));
  }

  // The resources of the executable `path`, by type and name.
  std::map<std::pair<int, int>, ResourceItem> Resources(const std::string& path) {
    // The EXPECTs let a parse failure be reported while the test goes on with whatever was
    // collected.
    PeImage image;
    EXPECT_EQ(ParsePeImage(ReadBytes(path), image), "");
    std::vector<ResourceItem> items;
    EXPECT_EQ(CollectResources(image, items), "");
    std::map<std::pair<int, int>, ResourceItem> byKey;
    // Only resources with numeric types are kept. Several languages of one type and name collapse
    // into whichever item comes last.
    for (ResourceItem& item : items)
      if (!item.type.named) byKey[{item.type.id, item.name.id}] = std::move(item);
    return byKey;
  }

  // Every branding option once. ProductName carries a UTF-8 "ü", and Comments is given with an
  // empty value on purpose.
  std::vector<std::string> AllOptions() {
    return {"--icon", Path("brand.ico"), "--splash", Path("brand.bmp"), "--version-info",
            "CompanyName=Example Tools GmbH", "--version-info", "ProductName=Gr\xC3\xBC" "ner Rechner", "--version-info",
            "Comments=", "--file-version", "2.3.0.15", "--product-version", "2.3.0.0", "--execution-level",
            "asInvoker", "--language", "0x0407"};
  }
};

// Reserializing the launcher's own version resource, type 16 and name 1, must give its exact bytes
// back. Otherwise branding could change parts it was never asked to touch.
TEST_F(Branding, TheLaunchersVersionBlockReadsAndWritesBackByteForByte) {
  const auto resources = Resources(BaseLauncher());
  const Bytes& original = resources.at({16, 1}).data;
  VersionBlock block;
  ASSERT_TRUE(ParseVersionBlock(original, block));
  EXPECT_EQ(block.strings.size(), 12u);
  EXPECT_EQ(VersionString(block, "FileVersion"), "1, 0, 1, 0901");
  EXPECT_EQ(SerializeVersionBlock(block), original);
}

TEST_F(Branding, PutsEveryPartIntoTheLauncherAndKeepsTheRest) {
  // Branding with every option, to a separate output file, so base.exe stays as the comparison.
  std::vector<std::string> args = {"brand", "--quiet", "--output", Path("branded.exe")};
  for (const std::string& option : AllOptions()) args.push_back(option);
  args.push_back(Path("base.exe"));
  const QpackRun run = Qpack(args);
  ASSERT_EQ(run.code, 0) << run.err;

  auto before = Resources(Path("base.exe"));
  auto after = Resources(Path("branded.exe"));
  std::vector<IconImage> images;
  ASSERT_EQ(ParseIconFile(IconFile(), images), "");
  // Type 14 is the icon group, here name 101, which must equal a group built from the parsed icon
  // with ids starting at 1. That matches the type 3 images 1 and 2 checked next.
  EXPECT_EQ(after.at({14, 101}).data, IconGroup(images, 1));
  EXPECT_EQ(after.at({3, 1}).data, images[0].data);
  EXPECT_EQ(after.at({3, 2}).data, images[1].data);
  EXPECT_EQ(after.count({3, 3}), 0u) << "the launcher's own icons are gone";
  const Bytes bmp = BitmapFile(300, 120, 24);
  // The splash bitmap resource (type 2, name 106) holds the .bmp without its 14-byte file header.
  EXPECT_EQ(after.at({2, 106}).data, Bytes(bmp.begin() + 14, bmp.end()));
  EXPECT_EQ(RequestedExecutionLevel(after.at({24, 1}).data), "asInvoker");

  VersionBlock block;
  ASSERT_TRUE(ParseVersionBlock(after.at({16, 1}).data, block));
  EXPECT_EQ(VersionString(block, "CompanyName"), "Example Tools GmbH");
  EXPECT_EQ(VersionString(block, "ProductName"), "Gr\xC3\xBCner Rechner");
  EXPECT_EQ(VersionString(block, "Comments"), "");
  EXPECT_EQ(VersionString(block, "FileVersion"), "2.3.0.15");
  EXPECT_EQ(VersionString(block, "ProductVersion"), "2.3.0.0");
  EXPECT_EQ(VersionString(block, "FileDescription"), "") << "the launcher's own strings not given go";
  // ... but a branded launcher is known by its own file's name, unless given another.
  EXPECT_EQ(VersionString(block, "InternalName"), "branded.exe");
  EXPECT_EQ(VersionString(block, "OriginalFilename"), "branded.exe");
  EXPECT_EQ(GetU32(Bytes(block.fixed.begin(), block.fixed.end()), 8), 0x00020003u);
  EXPECT_EQ(GetU32(Bytes(block.fixed.begin(), block.fixed.end()), 12), 0x0000000Fu);
  VersionBlock original;
  ASSERT_TRUE(ParseVersionBlock(before.at({16, 1}).data, original));
  // The translation table is kept from the base launcher even though --language changed every
  // resource's language.
  EXPECT_EQ(block.translation, original.translation);
  // Every resource, not only the replaced ones, must carry the given language 0x0407.
  for (const auto& [key, item] : after) EXPECT_EQ(item.language, 0x0407) << key.first << "/" << key.second;

  const QpackRun info = Qpack({"info", Path("branded.exe")});
  // info reports the 0-width PNG entry as 256x256, and marks InternalName as derived from the
  // file's own name.
  for (const char* line : {"version CompanyName: Example Tools GmbH\n", "icon: 16x16 32bpp, 256x256 32bpp\n",
                           "splash: 300x120\n", "manifest: requestedExecutionLevel asInvoker\n",
                           "version InternalName: branded.exe (the file's own name)\n",
                           "exit code: the launcher's own, 1 once the run ends\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
}

// A launcher whose version strings the release writes names no other maker: the launcher's own
// strings that were not given are cleared, and said so; what a release gave before stays when it
// brands again; info marks the launcher's own strings where they are left.
TEST_F(Branding, ALauncherWhoseVersionIsBrandedNamesNoOtherMaker) {
  // A two-part --file-version, branded to a new file, with only CompanyName given.
  const QpackRun first = Qpack({"brand", "--output", Path("mine.exe"), "--version-info", "CompanyName=My Company",
                                "--file-version", "2.1", Path("base.exe")});
  ASSERT_EQ(first.code, 0) << first.err;
  VersionBlock own;
  ASSERT_TRUE(ParseVersionBlock(Resources(Path("base.exe")).at({16, 1}).data, own));
  VersionBlock block;
  ASSERT_TRUE(ParseVersionBlock(Resources(Path("mine.exe")).at({16, 1}).data, block));
  EXPECT_EQ(VersionString(block, "CompanyName"), "My Company");
  EXPECT_EQ(VersionString(block, "FileVersion"), "2.1.0.0");
  // Each of these keys is set in the base launcher, is empty after branding, and is named in the
  // note on stderr.
  for (const char* key : {"FileDescription", "LegalCopyright", "ProductName", "ProductVersion"}) {
    EXPECT_NE(VersionString(own, key), "") << key;
    EXPECT_EQ(VersionString(block, key), "") << key;
    EXPECT_NE(first.err.find(key), std::string::npos) << key << " named in\n" << first.err;
  }
  EXPECT_NE(first.err.find("qpack: note: the launcher's own "), std::string::npos) << first.err;
  // After branding, none of the launcher's own strings are left, so info marks none of them.
  EXPECT_EQ(Qpack({"info", Path("mine.exe")}).out.find("(the launcher's own)"), std::string::npos);

  // Branding mine.exe in place with only a new file version keeps the CompanyName the first run
  // gave. It also prints no note, since no launcher strings remain to clear.
  const QpackRun again = Qpack({"brand", "--file-version", "2.2", Path("mine.exe")});
  ASSERT_EQ(again.code, 0) << again.err;
  ASSERT_TRUE(ParseVersionBlock(Resources(Path("mine.exe")).at({16, 1}).data, block));
  EXPECT_EQ(VersionString(block, "CompanyName"), "My Company") << "what the release gave stays";
  EXPECT_EQ(again.err.find("qpack: note"), std::string::npos) << again.err;

  // The unbranded launcher's own CompanyName is shown with the "(the launcher's own)" mark.
  EXPECT_NE(Qpack({"info", Path("base.exe")}).out.find("version CompanyName: " + VersionString(own, "CompanyName") +
                                                       " (the launcher's own)"),
            std::string::npos);
}

// Given names stay; a version of fewer than four parts takes 0 for the rest; the exit code's choice
// goes in beside them.
TEST_F(Branding, TakesGivenNamesShortVersionsAndTheExitCodeChoice) {
  // Only InternalName is given, so OriginalFilename still follows the output file's name.
  ASSERT_EQ(Qpack({"brand", "--quiet", "--output", Path("named.exe"), "--version-info", "InternalName=Setup",
                   "--file-version", "2.1", "--exit-code", "setup", Path("base.exe")})
                .code,
            0);
  auto after = Resources(Path("named.exe"));
  VersionBlock block;
  ASSERT_TRUE(ParseVersionBlock(after.at({16, 1}).data, block));
  EXPECT_EQ(VersionString(block, "InternalName"), "Setup");
  EXPECT_EQ(VersionString(block, "OriginalFilename"), "named.exe");
  EXPECT_EQ(VersionString(block, "FileVersion"), "2.1.0.0");
  EXPECT_EQ(GetU32(Bytes(block.fixed.begin(), block.fixed.end()), 8), 0x00020001u);
  EXPECT_NE(Qpack({"info", Path("named.exe")}).out.find("exit code: the setup program's"), std::string::npos);
}

// A behaviour beyond the plain run is carried only by launchers made for it, as one resource of its
// own; made back, the launcher's resource set is its own again, and info says which it carries.
struct OptInCase {
  // option is the flag, on and off are the values that add and remove the marker resource, and
  // type and id name that resource.
  std::string option, on, off;
  std::u16string type;
  std::uint16_t id;
  // The two info lines expected with the marker present and with it absent.
  std::string infoOn, infoOff;
};

// gtest prints a failing case by its option rather than by its raw bytes.
void PrintTo(const OptInCase& c, std::ostream* out) { *out << c.option; }

class OptIns : public Branding, public ::testing::WithParamInterface<OptInCase> {
 protected:
  // Uses the launcher reader instead of Resources because the markers have named types, which
  // Resources drops.
  std::vector<ResourceItem> ResourceSet(const std::string& file) {
    std::vector<ResourceItem> items;
    LauncherImage launcher;
    EXPECT_EQ(OpenLauncher(file, launcher), "");
    EXPECT_EQ(CollectLauncherResources(launcher, items), "");
    return items;
  }
};

TEST_P(OptIns, AreCarriedOnlyByLaunchersMadeForThem) {
  const OptInCase& c = GetParam();
  // The marker is the resource whose named type equals the case's type.
  const auto carried = [&](const ResourceItem& item) { return item.type.named && item.type.name == c.type; };
  ASSERT_EQ(Qpack({"brand", "--quiet", "--output", Path("made.exe"), c.option, c.on, Path("base.exe")}).code, 0);
  const std::vector<ResourceItem> made = ResourceSet(Path("made.exe"));
  const auto marker = std::find_if(made.begin(), made.end(), carried);
  ASSERT_NE(marker, made.end());
  EXPECT_EQ(marker->name, ResourceKey::Id(c.id));
  // The marker's data is the text of the value that turned it on.
  EXPECT_EQ(marker->data, ToBytes(c.on));
  // Exactly one resource is added, and nothing else is added or lost.
  EXPECT_EQ(made.size(), ResourceSet(Path("base.exe")).size() + 1) << "nothing else changes";
  EXPECT_NE(Qpack({"info", Path("made.exe")}).out.find(c.infoOn + "\n"), std::string::npos);

  // Giving the off value in place removes the marker and brings the count back to the base
  // launcher's.
  ASSERT_EQ(Qpack({"brand", "--quiet", c.option, c.off, Path("made.exe")}).code, 0);
  const std::vector<ResourceItem> back = ResourceSet(Path("made.exe"));
  EXPECT_EQ(back.size(), ResourceSet(Path("base.exe")).size());
  EXPECT_EQ(std::find_if(back.begin(), back.end(), carried), back.end());
  EXPECT_NE(Qpack({"info", Path("made.exe")}).out.find(c.infoOff + "\n"), std::string::npos);
  EXPECT_NE(Qpack({"info", Path("base.exe")}).out.find(c.infoOff + "\n"), std::string::npos);
  // Any other value is a usage error, exit 2, and the message names the accepted on value.
  const QpackRun wrong = Qpack({"brand", "--quiet", c.option, "sometimes", Path("made.exe")});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_NE(wrong.err.find("give " + c.on), std::string::npos) << wrong.err;
}

// Each behaviour has its own named type and an id from 107 to 110.
INSTANTIATE_TEST_SUITE_P(
    Resources, OptIns,
    ::testing::Values(
        OptInCase{"--exit-code", "setup", "launcher", u"EXITCODE", 107,
                  "exit code: the setup program's, once it ran (\"EXITCODE\" 107)",
                  "exit code: the launcher's own, 1 once the run ends"},
        OptInCase{"--wait", "tree", "setup", u"WAIT", 108, "wait: every process the setup program starts (\"WAIT\" 108)",
                  "wait: the setup program alone"},
        OptInCase{"--working-directory", "extraction", "launcher", u"WORKDIR", 109,
                  "working directory: the setup program's own folder (\"WORKDIR\" 109)",
                  "working directory: the launcher's current directory"},
        OptInCase{"--progress", "bar", "none", u"PROGRESS", 110,
                  "progress: a bar on the splash while it unpacks (\"PROGRESS\" 110)",
                  "progress: the splash picture alone"}));

// Pictures for scaled screens go in beside the splash picture as bitmaps 150 and 200, in the
// language of the rest, and info names each; the launcher's own picture stays where only they are
// given.
TEST_F(Branding, PicturesForScaledScreensGoInBesideTheSplash) {
  // Pictures at 1.5 and 2 times 300 x 120, for the 150 and 200 percent slots.
  WriteBytes(Path("big.bmp"), BitmapFile(450, 180, 24));
  WriteBytes(Path("bigger.bmp"), BitmapFile(600, 240, 24));
  // No 100 percent picture is given, so the launcher's own splash, 403 x 142 in info, must survive
  // unchanged.
  const Bytes own = Resources(Path("base.exe")).at({2, 106}).data;
  ASSERT_EQ(Qpack({"brand", "--quiet", "--output", Path("scaled.exe"), "--splash", "150=" + Path("big.bmp"), "--splash",
                   "200=" + Path("bigger.bmp"), "--language", "0x0407", Path("base.exe")})
                .code,
            0);
  const auto after = Resources(Path("scaled.exe"));
  EXPECT_EQ(after.at({2, 106}).data, own);
  // The scaled pictures take the same --language as the rest.
  for (const int id : {106, 150, 200}) EXPECT_EQ(after.at({2, id}).language, 0x0407) << id;
  const std::string info = Qpack({"info", Path("scaled.exe")}).out;
  for (const char* line : {"splash: 403x142\n", "splash 150 %: 450x180\n", "splash 200 %: 600x240\n"})
    EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
  // An unbranded launcher lists no scaled pictures.
  EXPECT_EQ(Qpack({"info", Path("base.exe")}).out.find("splash 150"), std::string::npos);
}

// The failure texts go in built in, from a release's file, or not at all, as one resource that only
// launchers made with --messages carry; a file qpack refuses leaves the launcher as it was.
TEST_F(Branding, MessagesAreCarriedOnlyByLaunchersMadeForThem) {
  // Returns whether a MESSAGES resource is present and how many resources there are in all; a
  // present one must have id 111.
  const auto carried = [&](const std::string& file) {
    LauncherImage launcher;
    std::vector<ResourceItem> items;
    EXPECT_EQ(OpenLauncher(file, launcher), "");
    EXPECT_EQ(CollectLauncherResources(launcher, items), "");
    const auto found = std::find_if(items.begin(), items.end(), [](const ResourceItem& item) {
      return item.type.named && item.type.name == u"MESSAGES";
    });
    EXPECT_TRUE(found == items.end() || found->name == ResourceKey::Id(111));
    return std::pair{found != items.end(), items.size()};
  };
  const std::size_t plain = carried(Path("base.exe")).second;
  // Cuts out the "messages: " line of info up to its newline, or returns an empty string when
  // there is no such line.
  const auto messagesLine = [&](const std::string& file) {
    const std::string out = Qpack({"info", file}).out;
    const std::size_t at = out.find("messages: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  EXPECT_EQ(messagesLine(Path("base.exe")), "messages: none, the exit code alone");

  // builtin adds exactly one resource and lists every built-in language.
  ASSERT_EQ(Qpack({"brand", "--quiet", "--messages", "builtin", "--output", Path("told.exe"), Path("base.exe")}).code, 0);
  EXPECT_EQ(carried(Path("told.exe")), std::pair(true, plain + 1));
  EXPECT_EQ(messagesLine(Path("told.exe")),
            "messages: a box telling why a run that showed its splash failed (\"MESSAGES\" 111), in 0x0409, 0x0407, "
            "0x040C, 0x0C0A, 0x0410, 0x0416, 0x0419, 0x0411, 0x0804, 0x0412");

  // A messages file is sections headed by a language; space uses the {drive} and {needed}
  // placeholders.
  WriteBytes(Path("ours.txt"), ToBytes("[0x0407]\ntitle = Einrichtung\ndamaged = d\nspace = {drive} {needed}\n"
                                       "temp = t\nlaunch = l\n"));
  ASSERT_EQ(Qpack({"brand", "--quiet", "--messages", Path("ours.txt"), Path("told.exe")}).code, 0);
  // With the file's texts, only the file's language 0x0407 is listed.
  EXPECT_NE(messagesLine(Path("told.exe")).find("), in 0x0407"), std::string::npos);

  WriteBytes(Path("bad.txt"), ToBytes("[0x0407]\ntitle = Einrichtung\n"));
  const Bytes before = ReadBytes(Path("told.exe"));
  const QpackRun refused = Qpack({"brand", "--quiet", "--messages", Path("bad.txt"), Path("told.exe")});
  // Exit 3, and told.exe must stay byte for byte as it was.
  EXPECT_EQ(refused.code, 3);
  EXPECT_NE(refused.err.find(Path("bad.txt") + ": line 1: no damaged text"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadBytes(Path("told.exe")), before);

  // none removes the resource and brings the count back to the plain launcher's.
  ASSERT_EQ(Qpack({"brand", "--quiet", "--messages", "none", Path("told.exe")}).code, 0);
  EXPECT_EQ(carried(Path("told.exe")), std::pair(false, plain));
  EXPECT_EQ(messagesLine(Path("told.exe")), "messages: none, the exit code alone");
}

// A setup program that asks for more rights than the launcher does is unpacked unelevated into the
// user's temporary directory before it elevates: create warns of it, verify notes it, and a launcher
// asking as much itself has neither. A program asks by its manifest, or, without a level there, by
// Windows' installer detection (a 32-bit program named like an installer), and a Windows Installer
// package through the installer service.
// The setup program: the base launcher given the case's manifest, a 32-bit or a 64-bit program
// without one, or a file that is no program.
enum class Program { Launcher, Synthetic32, Synthetic64, Text };

// what names the generated test. exposed says whether create should warn and verify should note,
// and reason is the wording for why the program asks.
struct ElevationCase {
  std::string what;
  std::string programLevel;   // the setup program's manifest; empty: none
  std::string launcherLevel;  // --execution-level; empty: none
  bool exposed;
  std::string entry = "setup.exe";
  Program program = Program::Launcher;
  std::string reason = "its manifest";
};

// gtest prints a case by its name.
void PrintTo(const ElevationCase& c, std::ostream* out) { *out << c.what; }

class ElevationExposures : public Branding, public ::testing::WithParamInterface<ElevationCase> {};

TEST_P(ElevationExposures, AreWarnedOfAtCreateAndNotedByVerify) {
  const ElevationCase& c = GetParam();
  // The folder that create packs, with the setup program at entry.
  fs::create_directories(Path("folder"));
  const std::string entry = Path("folder/" + c.entry);
  if (c.program == Program::Launcher) {
    std::vector<std::string> brand = {"brand", "--quiet", "--output", entry};
    if (!c.programLevel.empty()) brand.insert(brand.end(), {"--execution-level", c.programLevel});
    // With no level to give, --exit-code launcher is there only so that brand has an option, since
    // brand with none exits 2.
    if (c.programLevel.empty()) brand.insert(brand.end(), {"--exit-code", "launcher"});
    brand.push_back(Path("base.exe"));
    ASSERT_EQ(Qpack(brand).code, 0);
  } else {
    // A synthetic image with no resources has no manifest, leaving only the program's bitness and
    // name to decide.
    WriteBytes(entry, c.program == Program::Text ? ToBytes("an installer package")
                                                 : testing_support::MakeSyntheticImage(c.program == Program::Synthetic64, {}));
  }
  // --launch names the entry relative to the packed folder.
  std::vector<std::string> create = {"create", "--quiet", "--launcher", Path("base.exe"), "--launch", c.entry,
                                     "--output", Path("out.exe")};
  if (!c.launcherLevel.empty()) create.insert(create.end(), {"--execution-level", c.launcherLevel});
  create.push_back(Path("folder"));
  const QpackRun created = Qpack(create);
  ASSERT_EQ(created.code, 0) << created.err;
  const QpackRun verified = Qpack({"verify", Path("out.exe")});
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
  // A program without a manifest level is expected to be reported as asking for
  // requireAdministrator.
  const std::string level = c.programLevel.empty() ? "requireAdministrator" : c.programLevel;
  // The parenthesis is left open so that only the start of the reason has to match.
  const std::string exposure = "the setup program " + c.entry + " asks for " + level + " (" + c.reason;
  // The warning on create's stderr and the note on verify's stdout must appear exactly when the
  // case is exposed.
  EXPECT_EQ(created.err.find("qpack: warning: " + exposure) != std::string::npos, c.exposed) << created.err;
  EXPECT_EQ(verified.out.find(exposure) != std::string::npos, c.exposed) << verified.out;
  if (c.exposed) {
    // An exposed case's warning also suggests the matching --execution-level.
    EXPECT_NE(created.err.find("--execution-level " + level), std::string::npos) << created.err;
  }
}

// The last argument names each test by its what field. Entries mix upper and lower case, as in
// Setup.exe, AppUPDATER.exe and product.MSI.
INSTANTIATE_TEST_SUITE_P(
    Levels, ElevationExposures,
    ::testing::Values(ElevationCase{"AdministratorUnderAPlainLauncher", "requireAdministrator", "", true},
                      ElevationCase{"AdministratorUnderAnInvoker", "requireAdministrator", "asInvoker", true},
                      ElevationCase{"HighestUnderAPlainLauncher", "highestAvailable", "", true},
                      ElevationCase{"AdministratorUnderHighest", "requireAdministrator", "highestAvailable", true},
                      ElevationCase{"AdministratorUnderAdministrator", "requireAdministrator", "requireAdministrator",
                                    false},
                      ElevationCase{"InvokerUnderAPlainLauncher", "asInvoker", "", false},
                      // An asInvoker manifest turns installer detection off.
                      ElevationCase{"InvokerNamedLikeAnInstaller", "asInvoker", "", false, "Setup.exe"},
                      ElevationCase{"NoManifestPlainName", "", "", false, "tool.exe", Program::Synthetic32},
                      ElevationCase{"NoManifestNamedSetup", "", "", true, "MySetup.exe", Program::Synthetic32,
                                    "Windows' installer detection"},
                      ElevationCase{"NoManifestNamedUpdater", "", "asInvoker", true, "AppUPDATER.exe",
                                    Program::Synthetic32, "Windows' installer detection"},
                      ElevationCase{"NoManifestNamedPatch", "", "", true, "patch1.exe", Program::Synthetic32,
                                    "Windows' installer detection"},
                      ElevationCase{"NoManifestNamedInstallUnderAdministrator", "", "requireAdministrator", false,
                                    "install.exe", Program::Synthetic32},
                      // Installer detection looks at 32-bit programs only.
                      ElevationCase{"SixtyFourBitNamedSetup", "", "", false, "setup.exe", Program::Synthetic64},
                      ElevationCase{"InstallerPackage", "", "", true, "product.msi", Program::Text,
                                    "a Windows Installer package"},
                      ElevationCase{"InstallerPackageUnderAdministrator", "", "requireAdministrator", false,
                                    "product.MSI", Program::Text}),
    [](const auto& info) { return info.param.what; });

// What cannot go into a launcher is refused with the file or value named, and nothing is written.
struct Refusal {
  // options are the arguments, with FILE replaced by the path of file, written as bad.file. code
  // is the expected exit status and message the expected text on stderr.
  std::string what;
  std::vector<std::string> options;  // with FILE standing for the bad file, in a value too
  Bytes file;
  int code;
  std::string message;
};

// gtest prints a case by its name.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what; }

class BrandingRefuses : public Branding, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BrandingRefuses, NamingTheFileOrValueAndWritingNothing) {
  WriteBytes(Path("bad.file"), GetParam().file);
  const Bytes launcher = ReadBytes(Path("base.exe"));
  // Each refusal is checked for both brand and create.
  for (const bool creating : {false, true}) {
    std::vector<std::string> args = {creating ? "create" : "brand", "--quiet"};
    for (std::string option : GetParam().options) {
      // Only the first FILE in each option is replaced, so "150=FILE" becomes "150=" plus the
      // path.
      if (const std::size_t at = option.find("FILE"); at != std::string::npos) option.replace(at, 4, Path("bad.file"));
      args.push_back(option);
    }
    if (creating) {
      // create needs a folder holding the setup program it is told to launch.
      MakeFolder("in", {{"setup.exe", ToBytes("MZ")}});
      args.insert(args.end(), {"--launcher", Path("base.exe"), "--launch", "setup.exe", "--output", Path("out.exe"), Path("in")});
    } else {
      args.push_back(Path("base.exe"));
    }
    const QpackRun run = Qpack(args);
    EXPECT_EQ(run.code, GetParam().code) << (creating ? "create" : "brand") << ": " << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // Neither command may change base.exe or leave an out.exe behind.
    EXPECT_EQ(ReadBytes(Path("base.exe")), launcher);
    EXPECT_FALSE(fs::exists(Path("out.exe")));
  }
}

// Exit 2 is for bad option values and exit 3 for files that cannot be read or used. UnknownScale
// and ScaleTwice name files that do not exist, yet they are still refused with exit 2 and a
// message about the scale.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BrandingRefuses,
    ::testing::Values(
        Refusal{"NotAnIcon", {"--icon", "FILE"}, ToBytes("plain text, not an icon"), 3, "bad.file: not an icon file"},
        Refusal{"ThirtyTwoBitBitmap", {"--splash", "FILE"}, BitmapFile(40, 20, 32), 3,
                "bad.file: 32 bits per pixel: the splash takes 24-bit uncompressed bitmaps only"},
        Refusal{"RunLengthEncodedBitmap", {"--splash", "FILE"}, BitmapFile(40, 20, 8, 1), 3,
                "bad.file: 8 bits per pixel, compressed"},
        Refusal{"MissingIcon", {"--icon", "no-such.ico"}, {}, 3, "no-such.ico: cannot be read"},
        Refusal{"UnknownKey", {"--version-info", "Colour=blue"}, {}, 2, "--version-info Colour=blue: give KEY=VALUE"},
        Refusal{"MalformedVersion", {"--file-version", "1.2.x"}, {}, 2, "--file-version 1.2.x: give A.B.C.D"},
        Refusal{"FiveParts", {"--file-version", "1.2.3.4.5"}, {}, 2, "--file-version 1.2.3.4.5: give A.B.C.D"},
        Refusal{"VersionPartTooLarge", {"--product-version", "1.2.3.70000"}, {}, 2, "--product-version 1.2.3.70000"},
        Refusal{"UnknownLevel", {"--execution-level", "admin"}, {}, 2, "--execution-level admin"},
        Refusal{"BadLanguage", {"--language", "german"}, {}, 2, "--language german"},
        Refusal{"UnknownScale", {"--splash", "175=x.bmp"}, {}, 2,
                "--splash 175=x.bmp: give a picture for 100, 150 or 200 percent, as 150=FILE"},
        Refusal{"ScaleTwice", {"--splash", "a.bmp", "--splash", "100=b.bmp"}, {}, 2,
                "--splash 100=b.bmp: a picture for 100 % is given twice"},
        Refusal{"ScaledBitmapRefused", {"--splash", "150=FILE"}, BitmapFile(40, 20, 32), 3,
                "bad.file: 32 bits per pixel"},
        Refusal{"MissingMessages", {"--messages", "no-such.txt"}, {}, 3, "no-such.txt: cannot be read"}),
    [](const auto& info) { return info.param.what; });

TEST_F(Branding, BrandsInPlaceAndNeedsSomethingToBrand) {
  // brand without any branding option is a usage error.
  EXPECT_EQ(Qpack({"brand", Path("base.exe")}).code, 2);
  ASSERT_EQ(Qpack({"brand", "--quiet", "--execution-level", "requireAdministrator", Path("base.exe")}).code, 0);
  EXPECT_EQ(RequestedExecutionLevel(Resources(Path("base.exe")).at({24, 1}).data), "requireAdministrator");
  // No base.exe.partial may be left beside the file branded in place.
  EXPECT_FALSE(fs::exists(Path("base.exe.partial")));
}

#ifdef _WIN32
// What Windows itself reads of a branded launcher: the version strings and numbers, and the
// execution level its manifest requests.
TEST_F(Branding, WindowsReadsTheVersionAndTheExecutionLevel) {
  // The same full branding as PutsEveryPartIntoTheLauncherAndKeepsTheRest, read back here through
  // the Windows version API.
  std::vector<std::string> args = {"brand", "--quiet", "--output", Path("branded.exe")};
  for (const std::string& option : AllOptions()) args.push_back(option);
  args.push_back(Path("base.exe"));
  ASSERT_EQ(Qpack(args).code, 0);

  const std::string path = Path("branded.exe");
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  char* value = nullptr;
  UINT length = 0;
  // Queried under 040904b0, language 0x0409 with code page 1200, rather than 0x0407, in line with
  // the translation kept from the base launcher.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904b0\\CompanyName", reinterpret_cast<void**>(&value), &length));
  EXPECT_STREQ(value, "Example Tools GmbH");
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904b0\\FileVersion", reinterpret_cast<void**>(&value), &length));
  EXPECT_STREQ(value, "2.3.0.15");
  VS_FIXEDFILEINFO* fixed = nullptr;
  // The root path "\\" gives the fixed part, whose version dwords must match what the parser read.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020003u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x0000000Fu);

  // Builds an activation context from manifest resource 1 of the branded file; failing to build
  // one means the loader rejected the manifest.
  ACTCTXA context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = path.c_str();
  context.lpResourceName = MAKEINTRESOURCEA(1);
  HANDLE handle = CreateActCtxA(&context);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "the loader did not take the manifest";
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  SIZE_T written = 0;
  // Asks the context for its run level, which must be asInvoker as branded.
  ASSERT_TRUE(QueryActCtxW(0, handle, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &written));
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  ReleaseActCtx(handle);
}
#endif

}  // namespace
}  // namespace testing_support
