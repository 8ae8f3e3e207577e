// fuzz_seeds: writes the seed corpora of the fuzz targets into OUTPUT/<target>/: valid packages,
// bundles, command lines and executables, and the damaged ones the tests use.
//
//   fuzz_seeds OUTPUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bundle_writer.h"
#include "failure_texts_file.h"
#include "package_writer.h"
#include "resource_section.h"
#include "synthetic_image.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::SampleData;
using testing_support::ToBytes;

namespace {

// Creates the target's folder when needed, so callers never make it first, and writes the bytes
// unchanged.
void Save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
}

// Keeps the first size bytes; a size past the end leaves the copy whole, so a cut never grows a
// seed.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(std::min(size, bytes.size()));
  return bytes;
}

// Three small entries, one of them 3000 sample bytes, shared by the bundle seeds; the sliced and
// Zstandard seeds add to a copy.
std::vector<BundleFile> Files() {
  return {{"readme.txt", ToBytes("read me")}, {"data.bin", SampleData(3000, 1, 700)}, {"setup.exe", ToBytes("MZ")}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: fuzz_seeds OUTPUT\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  // The second argument is what the no-launch seed sets to -1; this bundle is also the input of
  // every package seed below.
  const Bytes bundle = EncodeBundle(Files(), 2);

  const fs::path extract = out / "extract_bundle";
  Save(extract, "valid", bundle);
  Save(extract, "no-launch", EncodeBundle(Files(), -1));
  // Each damaged bundle isolates one rule: a name climbing up with "..", a slash inside a name,
  // two names equal but for case, and a zero byte kept inside a name by the string's explicit
  // length of 3.
  Save(extract, "unsafe-name", EncodeBundle({{"..\\up.txt", ToBytes("x")}, {"a/b", ToBytes("y")}}, 0));
  Save(extract, "duplicate", EncodeBundle({{"a.txt", ToBytes("1")}, {"A.TXT", ToBytes("2")}}, 0));
  Save(extract, "zero-in-name", EncodeBundle({{std::string("a\0b", 3), ToBytes("1")}}, 0));
  Save(extract, "cut-in-data", Cut(bundle, bundle.size() - 1));
  Save(extract, "cut-in-header", Cut(bundle, 9));

  const fs::path decode = out / "decode_package";
  // Each option set differs from the defaults in one field only, so each seed exercises a single
  // encoder choice.
  PackageOptions plain, fast, marked, bare;
  fast.preset = 0;
  marked.endMarker = true;
  bare.trailer = false;
  const Bytes package = EncodePackage(bundle.data(), bundle.size(), plain);
  Save(decode, "preset9", package);
  Save(decode, "preset0", EncodePackage(bundle.data(), bundle.size(), fast));
  Save(decode, "end-marker", EncodePackage(bundle.data(), bundle.size(), marked));
  Save(decode, "no-trailer", EncodePackage(bundle.data(), bundle.size(), bare));
  Save(decode, "truncated", Cut(package, package.size() / 2));
  // 13 bytes hold the mark at byte 0, the four-byte size at 1 and the eight-byte size at 5 that
  // the fuzz targets read as the header, and nothing after them.
  Save(decode, "header-only", Cut(package, 13));

  // Sliced packages: three slices of 1 MiB that compress to little, sound, flipped and cut.
  const fs::path sliced = out / "sliced_package";
  std::vector<BundleFile> large = Files();
  // About 2.3 MB of one repeated byte pushes the bundle past two slices of 1,048,576 bytes, so the
  // package gets three slices while compressing to little.
  large.push_back({"large.bin", Bytes(2'300'000, 'q')});
  large[1].data = SampleData(40000, 2, 900);
  const Bytes largeBundle = EncodeBundle(large, 2);
  PackageOptions slices;
  slices.preset = 0;
  slices.sliceSize = 1u << 20;
  const Bytes slicedPackage = EncodePackage(largeBundle.data(), largeBundle.size(), slices);
  Save(sliced, "three-slices", slicedPackage);
  Bytes flipped = slicedPackage;
  // Flipping one bit in the middle damages the compressed stream while leaving the header at the
  // start intact.
  flipped[flipped.size() / 2] ^= 0x20;
  Save(sliced, "flipped", flipped);
  Save(sliced, "cut", Cut(slicedPackage, slicedPackage.size() * 2 / 3));

  const fs::path zstd = out / "zstd_package";
  PackageOptions frame;
  frame.codec = PackageCodec::Zstd;
  frame.zstdLevel = 3;
  const Bytes zstdPackage = EncodePackage(largeBundle.data(), largeBundle.size(), frame);
  Save(zstd, "sound", zstdPackage);
  Bytes zstdFlipped = zstdPackage;
  zstdFlipped[zstdFlipped.size() / 2] ^= 0x20;
  Save(zstd, "flipped", zstdFlipped);
  Save(zstd, "cut", Cut(zstdPackage, zstdPackage.size() * 2 / 3));

  // Failure texts: the language wanted, the room to compose into, then a messages file or a resource.
  const fs::path texts = out / "failure_texts";
  // The failure-text target splits off these three bytes: 0x07 and 0x04 read little-endian as
  // language 0x0407, then 200 units of room to compose into.
  const Bytes wanted = {0x07, 0x04, 200};
  const std::string file = "[0x0409]\ntitle = Setup\ndamaged = d\nspace = {drive} {needed}\ntemp = t\nlaunch = l\n";
  Bytes fileSeed = wanted;
  fileSeed.insert(fileSeed.end(), file.begin(), file.end());
  Save(texts, "file", fileSeed);
  Bytes resourceSeed = wanted;
  const std::vector<std::uint8_t> resource = SerializeFailureTexts(BuiltInFailureTexts());
  resourceSeed.insert(resourceSeed.end(), resource.begin(), resource.end());
  Save(texts, "built-in-resource", resourceSeed);

  const fs::path line = out / "command_line";
  const std::u16string lines[] = {u"launcher.exe /S", u"\"C:\\Program Files\\setup.exe\" /D=x", u"a\"b c\"d e",
                                  u"\"unclosed /S", u"\"C:\\\u30bd\u30d5\u30c8.exe\" /D=C:\\\u041f \U0001F600"};
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    Bytes units;
    // Little-endian UTF-16 units, as the command-line target rebuilds them; no unit is zero, so
    // the target reads each line whole, and the character above U+FFFF becomes two surrogate
    // units.
    for (const char16_t unit : lines[i]) {
      units.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      units.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    Save(line, "line" + std::to_string(i), units);
  }

  const fs::path pe = out / "pe_resources";
  const std::vector<ResourceItem> items = {
      {ResourceKey::Name(u"PACKAGE"), ResourceKey::Id(105), 0, 1252, Cut(package, 200), std::nullopt},
      {ResourceKey::Id(2), ResourceKey::Id(106), 0x0804, 1252, SampleData(300, 2), std::nullopt},
      {ResourceKey::Id(16), ResourceKey::Id(1), 0x0804, 1252, SampleData(100, 3), std::nullopt},
  };
  // Built against the same RVA constant the synthetic images take, so each image and its resource
  // section agree.
  const Bytes section = BuildResourceSection(items, testing_support::SYNTHETIC_RESOURCE_RVA);
  Save(pe, "pe32", testing_support::MakeSyntheticImage(false, section));
  Save(pe, "pe32plus", testing_support::MakeSyntheticImage(true, section));
  Save(pe, "no-resources", testing_support::MakeSyntheticImage(true, {}));
  return 0;
}
