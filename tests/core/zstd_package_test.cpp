// Zstandard packages: the packer's frame the same on any number of workers, and the pipeline that
// decodes it against unpacking step by step and against a damaged LZMA package, for sound and
// damaged frames (cut, flipped in every part, another size, no checksum, too wide a window), every
// size of disk and threads that cannot be had. A reader of LZMA packages alone ends on a Zstandard
// package as on a damaged one.
#include <gtest/gtest.h>

#define ZSTD_STATIC_LINKING_ONLY  // the frame header's size, for finding the blocks
#include <zstd.h>

#include "package_in_memory.h"
#include "pipeline_fixture.h"
#include "zstd_package.h"
#include "zstd_writer.h"

namespace {

using namespace pipeline_fixture;
using testing_support::HeaderOf;

constexpr std::size_t TRAILER_SIZE = 8;

// Files(), and data that does not compress, which the frame stores as it is.
Bytes ZstdBundle() {
  std::vector<BundleFile> files = Files();
  Bytes media(600'000);
  std::uint32_t state = 7;
  for (std::uint8_t& b : media) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  files.push_back({"media.cab", media});
  return EncodeBundle(files, 3);
}

Bytes ZstdPackageOf(const Bytes& bundle, unsigned threads = 1, unsigned windowLog = 0) {
  PackageOptions options;
  options.codec = PackageCodec::Zstd;
  options.zstdLevel = 3;
  options.threads = threads;
  options.zstdWindowLog = windowLog;
  return EncodePackage(bundle.data(), bundle.size(), options);
}

// A package around a frame made here: the header declaring `declared` bytes, the frame, the trailer.
Bytes PackageAround(const Bytes& frame, std::uint64_t declared) {
  PackageHeader header;
  header.properties = ZSTD_PACKAGE_MARK;
  header.dictionarySize = 1u << 20;
  header.uncompressedSize = declared;
  Bytes package(PACKAGE_HEADER_SIZE);
  std::uint8_t bytes[PACKAGE_HEADER_SIZE];
  SerializePackageHeader(header, bytes);
  std::copy_n(bytes, PACKAGE_HEADER_SIZE, package.begin());
  package.insert(package.end(), frame.begin(), frame.end());
  const auto before = static_cast<std::uint32_t>(package.size());
  for (int i = 0; i < 4; ++i) package.push_back(0);
  for (int i = 0; i < 4; ++i) package.push_back(static_cast<std::uint8_t>(before >> (8 * i)));
  return package;
}

// A frame of `data` made with the library itself: with or without the checksum and the size.
Bytes FrameOf(const Bytes& data, bool checksum, bool contentSize = true) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
  Bytes frame(ZSTD_compressBound(data.size()));
  const std::size_t size = ZSTD_compress2(context, frame.data(), frame.size(), data.data(), data.size());
  ZSTD_freeCCtx(context);
  frame.resize(ZSTD_isError(size) ? 0 : size);
  return frame;
}

// Where the frame's blocks start in the package, and of which type (0 stored, 1 one byte repeated,
// 2 compressed), as their 3-byte headers tell; the checksum follows the last.
struct Block {
  std::size_t at;
  unsigned type;
};
std::vector<Block> BlocksOf(const Bytes& package) {
  std::vector<Block> blocks;
  const std::uint8_t* frame = package.data() + PACKAGE_HEADER_SIZE;
  std::size_t at = PACKAGE_HEADER_SIZE + ZSTD_frameHeaderSize(frame, package.size() - PACKAGE_HEADER_SIZE);
  for (;;) {
    const std::uint32_t header = package[at] | package[at + 1] << 8 | package[at + 2] << 16;
    const unsigned type = (header >> 1) & 3;
    blocks.push_back({at, type});
    at += 3 + (type == 1 ? 1 : header >> 3);
    if ((header & 1) != 0) return blocks;
  }
}

// The frame's window descriptor, right after its magic number and frame header descriptor, in a
// frame made with a window smaller than its content (which then has one).
constexpr std::size_t WINDOW_DESCRIPTOR_AT = PACKAGE_HEADER_SIZE + 5;
std::uint8_t WindowDescriptor(unsigned windowLog) { return static_cast<std::uint8_t>((windowLog - 10) << 3); }

Bytes Flipped(Bytes package, std::size_t at, std::uint8_t bit = 0x10) {
  package[at] ^= bit;
  return package;
}

// What a damaged LZMA package ends with and leaves: 9, an empty bundle file, no entry.
Outcome DamagedPlain(const Bytes& bundle) {
  Bytes damaged = PackageOf(bundle);
  damaged.resize(damaged.size() / 2);
  return StepByStep(damaged, SIZE_MAX);
}

PipelineRun ReadingZstd() {
  PipelineRun run;
  run.zstd = DecodeZstd;
  return run;
}

// Collects what the decoder hands on; refuses from the `refuseAt`th chunk on.
class Collector : public ByteSink {
 public:
  explicit Collector(int refuseAt = 0) : refuseAt_(refuseAt) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    if (++chunks_ == refuseAt_) return false;
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return true;
  }
  Bytes bytes_;

 private:
  int refuseAt_;
  int chunks_ = 0;
};

// Gives `bytes` from `start` on, a few at a time.
class Trickle : public ByteSource {
 public:
  Trickle(const Bytes& bytes, std::size_t step, std::size_t start = PACKAGE_HEADER_SIZE)
      : bytes_(bytes), step_(step), at_(start) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count = std::min({capacity, step_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return count;
  }

 private:
  const Bytes& bytes_;
  std::size_t step_;
  std::size_t at_;
};

class Discard : public PackageOutput {
 public:
  bool Write(const std::uint8_t*, std::size_t) override { return true; }
  bool WriteAt(std::uint64_t, const std::uint8_t*, std::size_t) override { return true; }
};

TEST(ZstdEncoding, GivesOneFrameOfTheBundleTheSameOnAnyNumberOfWorkers) {
  // Two of the workers' parts of 32 MiB.
  const Bytes bundle = EncodeBundle({{"setup.exe", SampleData(300'000, 3)}, {"data.bin", SampleData(40 << 20, 5, 1 << 20)}}, 0);
  const Bytes package = ZstdPackageOf(bundle, 1);
  ASSERT_FALSE(package.empty());
  for (const unsigned threads : {2u, 3u}) EXPECT_EQ(ZstdPackageOf(bundle, threads), package) << threads << " workers";

  const PackageHeader header = HeaderOf(package);
  EXPECT_EQ(header.properties, ZSTD_PACKAGE_MARK);
  EXPECT_EQ(header.uncompressedSize, bundle.size());
  EXPECT_EQ(header.dictionarySize, 1u << 26) << "the smallest window that holds the bundle";
  const std::size_t frameSize = package.size() - PACKAGE_HEADER_SIZE - TRAILER_SIZE;
  EXPECT_EQ(ZSTD_findFrameCompressedSize(package.data() + PACKAGE_HEADER_SIZE, frameSize), frameSize);
  const std::uint32_t counted = package[package.size() - 4] | package[package.size() - 3] << 8 |
                                package[package.size() - 2] << 16 | package[package.size() - 1] << 24;
  EXPECT_EQ(counted, package.size() - TRAILER_SIZE);
}

TEST(ZstdEncoding, SizesTheWindowToTheBundleAndTheWorkersToItsPartsWithinTheirBounds) {
  PackageOptions options;
  EXPECT_EQ(ZstdWindowLog(0, options), 10u);
  EXPECT_EQ(ZstdWindowLog(1024, options), 10u);
  EXPECT_EQ(ZstdWindowLog(1025, options), 11u);
  EXPECT_EQ(ZstdWindowLog(std::uint64_t{3} << 30, options), MAX_ZSTD_WINDOW_LOG);
  options.zstdWindowLog = 25;
  EXPECT_EQ(ZstdWindowLog(std::uint64_t{3} << 30, options), 25u);
  EXPECT_EQ(ZstdWindowLog(5000, options), 13u);
  options.threads = 8;
  EXPECT_EQ(ZstdEncodingThreads(1 << 20, options), 1u) << "one part";
  EXPECT_LE(ZstdEncodingThreads(std::uint64_t{100} << 20, options), 4u) << "four parts";
}

// The source gives fewer or more bytes than declared, or the package would be sliced: no package.
TEST(ZstdEncoding, RefusesWhatItCannotMakeFaithfully) {
  const Bytes bundle = ZstdBundle();
  PackageOptions options;
  options.codec = PackageCodec::Zstd;
  options.zstdLevel = 1;
  for (const std::uint64_t declared : {bundle.size() - 1, bundle.size() + 1}) {
    Trickle source(bundle, 1 << 20, 0);
    Discard out;
    EXPECT_FALSE(EncodePackageStream(source, declared, options, out)) << "declared " << declared;
  }
  options.sliceSize = MIN_SLICE_SIZE;
  EXPECT_TRUE(EncodePackage(bundle.data(), bundle.size(), options).empty()) << "sliced";
}

// Sound, the frame unpacks to what the LZMA package unpacks to; on a full disk at every stage it
// ends and leaves as the same frame step by step does; with no thread to be had, the same again.
TEST(ZstdPackages, UnpackAsTheLzmaPackageAndAsStepByStepOnAFullDisk) {
  const Bytes bundle = ZstdBundle();
  const Bytes package = ZstdPackageOf(bundle);
  const Outcome plain = StepByStep(PackageOf(bundle), SIZE_MAX);
  ASSERT_EQ(plain.code, EXIT_OK);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, ReadingZstd()), plain);
  const std::size_t largest = package.size() + 2 * bundle.size() + 1;
  for (std::size_t capacity = package.size() - 1000; capacity < largest; capacity += (largest - package.size()) / 23) {
    EXPECT_EQ(Pipelined(package, capacity, ReadingZstd()), StepByStep(package, capacity)) << "a disk of " << capacity << " bytes";
  }
}

TEST(ZstdPackages, EndAndLeaveTheSameWithoutThreads) {
  const Bytes bundle = ZstdBundle();
  const Bytes sound = ZstdPackageOf(bundle);
  const Bytes flipped = Flipped(sound, BlocksOf(sound)[1].at + 40);
  for (const std::vector<int>& refused : std::vector<std::vector<int>>{{1}, {2}, {1, 2, 3, 4}}) {
    for (const Bytes* package : {&sound, &flipped}) {
      RefusingWaiter waiter(refused);
      PipelineRun run = ReadingZstd();
      run.waiter = &waiter;
      EXPECT_EQ(Pipelined(*package, SIZE_MAX, run), StepByStep(*package, SIZE_MAX))
          << (package == &sound ? "sound" : "flipped") << ", " << refused.size() << " starts refused";
    }
  }
}

// A reader of LZMA packages alone (the launcher without the Zstandard decoder) decodes nothing of a
// sound Zstandard package: it ends as on damage.
TEST(ZstdPackages, EndAsDamagedWhereOnlyLzmaPackagesAreRead) {
  const Bytes bundle = ZstdBundle();
  EXPECT_EQ(Pipelined(ZstdPackageOf(bundle), SIZE_MAX, PipelineRun{}), DamagedPlain(bundle));
}

// The window descriptor of a frame whose data reach back 1 KiB alone, widened: up to the bound the
// frame still decodes, beyond it the decoder refuses it, whatever the data need.
TEST(ZstdPackages, DecodeWindowsUpToTheirBoundAndNoWider) {
  const Bytes bundle = ZstdBundle();
  Bytes package = ZstdPackageOf(bundle, 1, 10);
  ASSERT_EQ(package[WINDOW_DESCRIPTOR_AT], WindowDescriptor(10));
  package[WINDOW_DESCRIPTOR_AT] = WindowDescriptor(MAX_ZSTD_WINDOW_LOG);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, ReadingZstd()), StepByStep(PackageOf(bundle), SIZE_MAX));
  package[WINDOW_DESCRIPTOR_AT] = WindowDescriptor(MAX_ZSTD_WINDOW_LOG + 1);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, ReadingZstd()), DamagedPlain(bundle));
}

struct ZstdDamage {
  std::string what;
  std::function<Bytes(const Bytes& bundle, const Bytes& sound)> package;
};

void PrintTo(const ZstdDamage& c, std::ostream* out) { *out << c.what; }

// The bundle, its sound package and what a damaged LZMA package leaves, made once for every case.
class DamagedZstdPackages : public ::testing::TestWithParam<ZstdDamage> {
 protected:
  static void SetUpTestSuite() {
    bundle_ = new Bytes(ZstdBundle());
    sound_ = new Bytes(ZstdPackageOf(*bundle_));
    damaged_ = new Outcome(DamagedPlain(*bundle_));
  }
  static void TearDownTestSuite() {
    delete bundle_;
    delete sound_;
    delete damaged_;
  }
  static const Bytes* bundle_;
  static const Bytes* sound_;
  static const Outcome* damaged_;
};
const Bytes* DamagedZstdPackages::bundle_ = nullptr;
const Bytes* DamagedZstdPackages::sound_ = nullptr;
const Outcome* DamagedZstdPackages::damaged_ = nullptr;

// Each damage ends as a damaged LZMA package ends (9, an empty bundle file, no entry), through the
// pipeline and step by step.
TEST_P(DamagedZstdPackages, EndAndLeaveAsADamagedLzmaPackage) {
  const std::vector<Block> blocks = BlocksOf(*sound_);
  ASSERT_GE(blocks.size(), 4u);
  ASSERT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.type == 0; })) << "a stored block";
  ASSERT_EQ(damaged_->code, EXIT_BUNDLE_MAGIC);

  const Bytes package = GetParam().package(*bundle_, *sound_);
  EXPECT_EQ(StepByStep(package, SIZE_MAX), *damaged_);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, ReadingZstd()), *damaged_);
}

Bytes CutAt(const Bytes& p, std::size_t size) { return Bytes(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(size)); }
std::size_t ChecksumAt(const Bytes& p) { return p.size() - TRAILER_SIZE - 4; }
std::size_t StoredBlockAt(const Bytes& p) {
  for (const Block& b : BlocksOf(p))
    if (b.type == 0) return b.at;
  return 0;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DamagedZstdPackages,
    ::testing::Values(
        ZstdDamage{"CutInTheFrameHeader", [](const Bytes&, const Bytes& p) { return CutAt(p, PACKAGE_HEADER_SIZE + 3); }},
        ZstdDamage{"CutInTheFirstBlock", [](const Bytes&, const Bytes& p) { return CutAt(p, BlocksOf(p)[0].at + 100); }},
        ZstdDamage{"CutHalfWay", [](const Bytes&, const Bytes& p) { return CutAt(p, p.size() / 2); }},
        ZstdDamage{"CutInTheChecksum", [](const Bytes&, const Bytes& p) { return CutAt(p, ChecksumAt(p) + 2); }},
        ZstdDamage{"CutBeforeTheTrailer", [](const Bytes&, const Bytes& p) { return CutAt(p, ChecksumAt(p)); }},
        ZstdDamage{"MagicNumberFlipped", [](const Bytes&, const Bytes& p) { return Flipped(p, PACKAGE_HEADER_SIZE); }},
        ZstdDamage{"ChecksumFlagCleared", [](const Bytes&, const Bytes& p) { return Flipped(p, PACKAGE_HEADER_SIZE + 4, 0x04); }},
        ZstdDamage{"ContentSizeFlipped", [](const Bytes&, const Bytes& p) { return Flipped(p, PACKAGE_HEADER_SIZE + 6, 0x01); }},
        ZstdDamage{"FirstBlockFlipped", [](const Bytes&, const Bytes& p) { return Flipped(p, BlocksOf(p)[0].at + 40); }},
        ZstdDamage{"FirstBlockHeaderFlipped", [](const Bytes&, const Bytes& p) { return Flipped(p, BlocksOf(p)[0].at, 0x08); }},
        ZstdDamage{"StoredBlockFlipped", [](const Bytes&, const Bytes& p) { return Flipped(p, StoredBlockAt(p) + 1000); }},
        ZstdDamage{"LastBlockFlipped", [](const Bytes&, const Bytes& p) { return Flipped(p, BlocksOf(p).back().at + 20); }},
        ZstdDamage{"ChecksumFlipped", [](const Bytes&, const Bytes& p) { return Flipped(p, ChecksumAt(p) + 1, 0x01); }},
        ZstdDamage{"PackageHeaderDeclaringMore",
                   [](const Bytes& b, const Bytes&) { return PackageAround(FrameOf(b, true), b.size() + 1); }},
        ZstdDamage{"PackageHeaderDeclaringLess",
                   [](const Bytes& b, const Bytes&) { return PackageAround(FrameOf(b, true), b.size() - 1); }},
        ZstdDamage{"FrameOfMoreThanTheBundle",
                   [](const Bytes& b, const Bytes&) {
                     Bytes more = b;
                     more.resize(b.size() + 100);
                     return PackageAround(FrameOf(more, true), b.size());
                   }},
        ZstdDamage{"FrameOfLessThanTheBundle",
                   [](const Bytes& b, const Bytes&) { return PackageAround(FrameOf(CutAt(b, b.size() - 100), true), b.size()); }},
        ZstdDamage{"FrameWithoutItsChecksum", [](const Bytes& b, const Bytes&) { return PackageAround(FrameOf(b, false), b.size()); }},
        ZstdDamage{"FrameWithoutItsSize",
                   [](const Bytes& b, const Bytes&) { return PackageAround(FrameOf(b, true, false), b.size()); }},
        ZstdDamage{"SizeOf4GiB", [](const Bytes&, const Bytes& p) { Bytes d = p; d[9] = 1; return d; }}),
    [](const auto& info) { return info.param.what; });

// The package's own frame made by the library, and bytes after the trailer: both unpack, as bytes
// after an LZMA package's trailer do.
TEST(ZstdPackages, UnpackFramesOfTheLibraryAndIgnoreBytesAfterTheTrailer) {
  const Bytes bundle = ZstdBundle();
  const Outcome plain = StepByStep(PackageOf(bundle), SIZE_MAX);
  EXPECT_EQ(Pipelined(PackageAround(FrameOf(bundle, true), bundle.size()), SIZE_MAX, ReadingZstd()), plain);
  Bytes trailing = ZstdPackageOf(bundle);
  trailing.insert(trailing.end(), 100, 0x5A);
  EXPECT_EQ(Pipelined(trailing, SIZE_MAX, ReadingZstd()), plain);
}

TEST(DecodeZstd, GivesTheSameBytesWhateverSizeTheInputComesInAndFailsWhenTheSinkRefuses) {
  const Bytes bundle = ZstdBundle();
  const Bytes package = ZstdPackageOf(bundle);
  for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    Trickle input(package, step);
    Collector output;
    const DecodeResult result = DecodeZstd(input, bundle.size(), output);
    EXPECT_EQ(result.outcome, DecodeOutcome::Complete) << step;
    EXPECT_EQ(result.produced, bundle.size()) << step;
    EXPECT_TRUE(output.bytes_ == bundle) << step;
  }
  Trickle input(package, 1 << 20);
  Collector refusing(2);
  const DecodeResult refused = DecodeZstd(input, bundle.size(), refusing);
  EXPECT_EQ(refused.outcome, DecodeOutcome::Failed);
  EXPECT_EQ(refused.produced, 0u);
  EXPECT_FALSE(refused.windowTooSmall);
}

}  // namespace
