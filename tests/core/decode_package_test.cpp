#include "decode_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdint>
#include <string>

#include "lzma_decoder.h"
#include "package_writer.h"
#include "temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadBytes;
using testing_support::SampleData;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Repeats reach 300,000 bytes back: a window smaller than that cannot decode the data.
const std::size_t REACH = 300000;

const Bytes& Bundle() {
  static const Bytes data = SampleData(700000, 7, REACH);
  return data;
}

Bytes Package(const PackageOptions& options = {}) {
  return EncodePackage(Bundle().data(), Bundle().size(), options);
}

void SetU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Runs DecodePackage as the run sequence does: the bundle file already exists, empty.
Bytes Decode(const Bytes& package) {
  TempDir dir;
  WriteBytes(dir.path() / "package.tmp", package);
  WriteBytes(dir.path() / "bundle.tmp", {});
  DecodePackage(dir.Child("package.tmp").c_str(), dir.Child("bundle.tmp").c_str());
  return ReadBytes(dir.path() / "bundle.tmp");
}

TEST(EncodePackage, WritesTheHeaderAndTrailer) {
  const Bytes package = Package();
  ASSERT_GT(package.size(), PACKAGE_HEADER_SIZE + 8);
  EXPECT_EQ(package[0], 0x5D);
  std::uint8_t header[PACKAGE_HEADER_SIZE];
  std::copy(package.begin(), package.begin() + PACKAGE_HEADER_SIZE, header);
  EXPECT_EQ(ParsePackageHeader(header).uncompressedSize, Bundle().size());
  const std::size_t before = package.size() - 8;
  EXPECT_EQ(Bytes(package.begin() + before, package.begin() + before + 4), Bytes(4, 0));
  Bytes expected(4);
  for (int i = 0; i < 4; ++i) expected[i] = static_cast<std::uint8_t>(before >> (8 * i));
  EXPECT_EQ(Bytes(package.end() - 4, package.end()), expected);
}

// The declared window fits the data as 2^n or 2^n + 2^(n-1) bytes, the sizes other LZMA tools
// accept in a stream header; it never grows past the preset's.
TEST(EncodePackage, DeclaresAStandardDictionarySizeThatFitsTheData) {
  const struct {
    std::size_t dataSize;
    std::uint32_t preset;
    std::uint32_t declared;
  } cases[] = {
      {1, 9, 4096}, {4097, 9, 6144}, {6145, 9, 8192}, {700000, 9, 786432}, {700000, 1, 786432},
      {700000, 0, 262144},
  };
  for (const auto& c : cases) {
    const Bytes data = SampleData(c.dataSize, 3, 1000);
    PackageOptions options;
    options.preset = c.preset;
    const Bytes package = EncodePackage(data.data(), data.size(), options);
    ASSERT_GE(package.size(), PACKAGE_HEADER_SIZE);
    std::uint8_t header[PACKAGE_HEADER_SIZE];
    std::copy(package.begin(), package.begin() + PACKAGE_HEADER_SIZE, header);
    EXPECT_EQ(ParsePackageHeader(header).dictionarySize, c.declared) << c.dataSize << " bytes, preset " << c.preset;
  }
}

// Packages that must all give back exactly the original bundle.
struct FaithfulCase {
  std::string what;
  std::function<Bytes()> make;
};

void PrintTo(const FaithfulCase& c, std::ostream* out) { *out << c.what; }

class DecodesFaithfully : public ::testing::TestWithParam<FaithfulCase> {};

TEST_P(DecodesFaithfully, ToTheWholeBundle) { EXPECT_EQ(Decode(GetParam().make()), Bundle()); }

INSTANTIATE_TEST_SUITE_P(
    Packages, DecodesFaithfully,
    ::testing::Values(
        FaithfulCase{"Plain", [] { return Package(); }},
        FaithfulCase{"WithoutTrailer",
                     [] {
                       PackageOptions o;
                       o.trailer = false;
                       return Package(o);
                     }},
        FaithfulCase{"TrailerReplaced",
                     [] {
                       Bytes p = Package();
                       for (std::size_t i = p.size() - 8; i < p.size(); ++i) p[i] = 0xA5;
                       return p;
                     }},
        FaithfulCase{"DictionaryFieldZero",
                     [] {
                       Bytes p = Package();
                       SetU32(p, 1, 0);
                       return p;
                     }},
        FaithfulCase{"DictionaryFieldTooSmallForItsDistances",
                     [] {
                       Bytes p = Package();
                       SetU32(p, 1, 65536);
                       return p;
                     }},
        FaithfulCase{"DictionaryFieldAllOnes",
                     [] {
                       Bytes p = Package();
                       SetU32(p, 1, 0xFFFFFFFF);
                       return p;
                     }},
        FaithfulCase{"OtherLiteralAndPositionBits",
                     [] {
                       PackageOptions o;
                       o.properties = {0, 2, 0};
                       return Package(o);
                     }},
        FaithfulCase{"MostLiteralContextLiblzmaTakes",
                     [] {
                       PackageOptions o;
                       o.properties = {4, 0, 4};
                       o.preset = 1;
                       return Package(o);
                     }}),
    [](const auto& info) { return info.param.what; });

// Package streams that other LZMA encoders wrote, which the launcher must still unpack (made by
// make_foreign_packages.py beside the test programs), and the demo's.
class ForeignPackages : public ::testing::TestWithParam<std::string> {};

TEST_P(ForeignPackages, DecodeToTheirBundle) {
  const std::filesystem::path folder = std::filesystem::path(testing_support::BinaryDirectory()).parent_path() / "foreign-packages";
  ASSERT_TRUE(std::filesystem::exists(folder / "bundle.archive")) << "made by make_foreign_packages.py";
  EXPECT_EQ(Decode(ReadBytes(folder / GetParam())), ReadBytes(folder / "bundle.archive"));
}

INSTANTIATE_TEST_SUITE_P(Encoders, ForeignPackages,
                         ::testing::Values("lzma-sdk.package", "liblzma-raw.package", "liblzma-raw-no-trailer.package"),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param.substr(0, info.param.find('.'))) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Packages whose bundle file must come out empty, never partial.
struct EmptyCase {
  std::string what;
  std::function<Bytes()> make;
};

void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.what; }

class DecodesToNothing : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(DecodesToNothing, LeavesAnEmptyBundleFile) { EXPECT_EQ(Decode(GetParam().make()).size(), 0u); }

INSTANTIATE_TEST_SUITE_P(
    Packages, DecodesToNothing,
    ::testing::Values(
        EmptyCase{"DeclaredSizeZero",
                  [] {
                    Bytes p = Package();
                    SetU32(p, 5, 0);
                    return p;
                  }},
        EmptyCase{"HeaderOnly", [] {
                    Bytes p = Package();
                    p.resize(13);
                    return p;
                  }},
        EmptyCase{"ShorterThanHeader", [] {
                    Bytes p = Package();
                    p.resize(12);
                    return p;
                  }},
        EmptyCase{"EmptyFile", [] { return Bytes{}; }},
        EmptyCase{"TruncatedData", [] {
                    Bytes p = Package();
                    p.resize(p.size() / 2);
                    return p;
                  }},
        EmptyCase{"CorruptFirstRangeCoderByte",
                  [] {
                    Bytes p = Package();
                    p[13] = 0x77;
                    return p;
                  }},
        // The data must end cleanly at the declared size: a size that does not match them is damage.
        EmptyCase{"DeclaredSizeSmallerThanTheData",
                  [] {
                    Bytes p = Package();
                    SetU32(p, 5, 123457);
                    return p;
                  }},
        EmptyCase{"EndMarkerBeforeTheDeclaredSize",
                  [] {
                    PackageOptions o;
                    o.endMarker = true;
                    Bytes p = Package(o);
                    SetU32(p, 5, static_cast<std::uint32_t>(Bundle().size() + 5000));
                    return p;
                  }},
        EmptyCase{"LastByteOfTheDataFlipped",
                  [] {
                    Bytes p = Package();
                    p[p.size() - 9] ^= 0x01;
                    return p;
                  }},
        EmptyCase{"DeclaredSizeBeyondTheData",
                  [] {
                    Bytes p = Package();
                    SetU32(p, 5, static_cast<std::uint32_t>(Bundle().size() * 3));
                    return p;
                  }},
        EmptyCase{"HighSizeHalfNotZero",
                  [] {
                    Bytes p = Package();
                    p[9] = 1;
                    return p;
                  }},
        EmptyCase{"SizeNotStored",
                  [] {
                    Bytes p = Package();
                    for (int i = 5; i < 13; ++i) p[i] = 0xFF;
                    return p;
                  }},
        EmptyCase{"PropertiesUndefined",
                  [] {
                    Bytes p = Package();
                    p[0] = 225;
                    return p;
                  }},
        // lc 8 with lp 4 is valid LZMA, but liblzma takes at most lc + lp = 4: refused as bad data.
        EmptyCase{"PropertiesBeyondLiblzma",
                  [] {
                    Bytes p = Package();
                    p[0] = 224;
                    return p;
                  }}),
    [](const auto& info) { return info.param.what; });

TEST(DecodePackage, EmptiesTheBundleFileWhenThePackageIsMissing) {
  TempDir dir;
  WriteBytes(dir.path() / "bundle.tmp", testing_support::ToBytes("stale"));
  DecodePackage(dir.Child("missing.tmp").c_str(), dir.Child("bundle.tmp").c_str());
  EXPECT_EQ(ReadBytes(dir.path() / "bundle.tmp").size(), 0u);
}

TEST(DecodePackage, SurvivesABundleFileThatCannotBeCreated) {
  TempDir dir;
  WriteBytes(dir.path() / "package.tmp", Package());
  DecodePackage(dir.Child("package.tmp").c_str(), dir.Child("no-such-dir/bundle.tmp").c_str());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-dir"));
}

// The decoder's contract, checked on liblzma directly with sources and sinks in memory.
class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* bytes, std::size_t size, std::size_t chunk) : at_(bytes), end_(bytes + size), chunk_(chunk) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count = std::min({capacity, chunk_, static_cast<std::size_t>(end_ - at_)});
    std::copy(at_, at_ + count, buffer);
    at_ += count;
    return count;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  std::size_t chunk_;
};

class MemorySink : public ByteSink {
 public:
  explicit MemorySink(bool accepts = true) : accepts_(accepts) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    output.insert(output.end(), bytes, bytes + count);
    return accepts_;
  }
  Bytes output;

 private:
  bool accepts_;
};

struct Collected {
  DecodeResult result;
  Bytes output;
};

// `chunk` bounds every read of the source: a decoder that holds input between reads must still
// give the same bytes when they come in small pieces.
Collected DecodeInMemory(const Bytes& package, std::uint64_t outputSize, std::size_t chunk = SIZE_MAX) {
  MemorySource source(package.data() + 13, package.size() - 13, chunk);
  MemorySink sink;
  Collected c;
  c.result = DecodeLzma(SplitProperties(package[0]), 1 << 20, source, outputSize, sink);
  c.output = sink.output;
  return c;
}

TEST(DecodeLzma, FollowsTheDecoderContract) {
  const Bytes plain = Package();
  PackageOptions marked;
  marked.endMarker = true;
  const Bytes withMarker = Package(marked);

  Collected none = DecodeInMemory(plain, 0);
  EXPECT_EQ(none.result.outcome, DecodeOutcome::Complete);
  EXPECT_EQ(none.result.produced, 0u);

  Collected full = DecodeInMemory(plain, Bundle().size());
  EXPECT_EQ(full.result.outcome, DecodeOutcome::Complete);
  EXPECT_EQ(full.output, Bundle());

  // Declared sizes that do not match the data: they do not end cleanly there.
  for (const std::uint64_t size : {std::uint64_t{1001}, std::uint64_t{Bundle().size() - 1}}) {
    const Collected cut = DecodeInMemory(plain, size);
    EXPECT_EQ(cut.result.outcome, DecodeOutcome::Failed) << size;
    EXPECT_EQ(cut.result.produced, 0u) << size;
  }

  // An end marker may follow the last declared byte, never come before it.
  const Collected markedAtTheEnd = DecodeInMemory(withMarker, Bundle().size());
  EXPECT_EQ(markedAtTheEnd.result.outcome, DecodeOutcome::Complete);
  EXPECT_EQ(markedAtTheEnd.output, Bundle());
  EXPECT_EQ(DecodeInMemory(withMarker, Bundle().size() + 1).result.outcome, DecodeOutcome::Failed);

  PackageOptions bare;
  bare.trailer = false;
  Collected runsOut = DecodeInMemory(Package(bare), Bundle().size() + 1);  // no end marker, no trailer
  EXPECT_EQ(runsOut.result.outcome, DecodeOutcome::Failed);
  EXPECT_EQ(runsOut.result.produced, 0u);
}

TEST(DecodeLzma, GivesTheSameBytesWhateverSizeTheInputComesIn) {
  const Bytes plain = Package();
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    Collected pieces = DecodeInMemory(plain, Bundle().size(), chunk);
    EXPECT_EQ(pieces.result.outcome, DecodeOutcome::Complete) << chunk;
    EXPECT_EQ(pieces.output, Bundle()) << chunk;
  }
}

TEST(DecodeLzma, FailsWhenTheSinkRefuses) {
  const Bytes plain = Package();
  MemorySource source(plain.data() + 13, plain.size() - 13, SIZE_MAX);
  MemorySink refusing(false);
  const DecodeResult r = DecodeLzma(SplitProperties(plain[0]), 1 << 20, source, Bundle().size(), refusing);
  EXPECT_EQ(r.outcome, DecodeOutcome::Failed);
  EXPECT_EQ(r.produced, 0u);
}

}  // namespace
