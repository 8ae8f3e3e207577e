// Sliced packages: the packer's slices the same on any number of threads, and the pipeline that
// decodes them side by side against the same slices decoded one after another on one thread, for
// sound and damaged packages, every size of disk, slices finished out of order, a writer slower
// than every decoder and threads that cannot be had. A reader of plain packages alone ends on a
// sliced package as on a damaged one.
#include <gtest/gtest.h>

#include <algorithm>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "package_in_memory.h"
#include "pipeline_fixture.h"
#include "sliced_package.h"

namespace {

using namespace pipeline_fixture;
using testing_support::HeaderOf;
using testing_support::SliceStarts;

constexpr std::uint32_t SLICE = MIN_SLICE_SIZE;

Bytes SlicedPackageOf(const Bytes& bundle, unsigned threads = 2) {
  PackageOptions options;
  options.preset = 1;
  options.sliceSize = SLICE;
  options.threads = threads;
  return EncodePackage(bundle.data(), bundle.size(), options);
}

void PutU32At(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::size_t LENGTHS_AT = SLICE_INDEX_START + SLICE_INDEX_FIXED_SIZE;

// A sliced package put together by hand: the header and index of a bundle of `total` bytes in
// slices of SLICE, and as data each of `pieces` compressed on its own, whatever its size.
Bytes Assemble(std::uint64_t total, const std::vector<Bytes>& pieces) {
  PackageHeader header;
  header.properties = SLICED_PACKAGE_MARK;
  header.dictionarySize = SLICE;
  header.uncompressedSize = total;
  Bytes package(PACKAGE_HEADER_SIZE);
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  SerializePackageHeader(header, headerBytes);
  std::copy_n(headerBytes, PACKAGE_HEADER_SIZE, package.begin());
  std::vector<Bytes> data;
  std::vector<std::uint32_t> lengths;
  for (const Bytes& piece : pieces) {
    PackageOptions options;
    options.preset = 1;
    options.trailer = false;
    const Bytes stream = EncodePackage(piece.data(), piece.size(), options);
    data.emplace_back(stream.begin() + PACKAGE_HEADER_SIZE, stream.end());
    lengths.push_back(static_cast<std::uint32_t>(data.back().size()));
  }
  Bytes index(SliceIndexSize(static_cast<std::uint32_t>(pieces.size())));
  SerializeSliceIndex(0x5D, SLICE, lengths.data(), static_cast<std::uint32_t>(pieces.size()), index.data());
  package.insert(package.end(), index.begin(), index.end());
  for (const Bytes& d : data) package.insert(package.end(), d.begin(), d.end());
  return package;
}

Bytes Piece(const Bytes& bundle, std::size_t from, std::size_t to) {
  return Bytes(bundle.begin() + static_cast<std::ptrdiff_t>(from), bundle.begin() + static_cast<std::ptrdiff_t>(std::min(to, bundle.size())));
}

// Slices side by side, as many as there are, with room to spare.
const SliceDecoding SIDE_BY_SIDE{4, std::uint64_t{1} << 30};

PipelineRun SideBySide() {
  PipelineRun run;
  run.slices = &SIDE_BY_SIDE;
  return run;
}

TEST(SlicedEncoding, GivesTheSameBytesOnAnyNumberOfThreadsAndAnIndexThatAddsUp) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes package = SlicedPackageOf(bundle, 1);
  ASSERT_FALSE(package.empty());
  for (const unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(SlicedPackageOf(bundle, threads), package) << threads << " threads";

  const PackageHeader header = HeaderOf(package);
  EXPECT_EQ(header.properties, SLICED_PACKAGE_MARK);
  EXPECT_EQ(header.uncompressedSize, bundle.size());
  const std::vector<std::uint64_t> starts = SliceStarts(package);
  ASSERT_EQ(starts.size(), (bundle.size() + SLICE - 1) / SLICE + 1);
  EXPECT_EQ(starts.front(), LENGTHS_AT + 4 * (starts.size() - 1));
  // The slices end where the trailer begins, and the trailer counts the bytes before it.
  EXPECT_EQ(starts.back(), package.size() - 8);
  const std::uint32_t counted = package[package.size() - 4] | package[package.size() - 3] << 8 |
                                package[package.size() - 2] << 16 | package[package.size() - 1] << 24;
  EXPECT_EQ(counted, package.size() - 8);
}

// The source gives fewer or more bytes than declared, or the slices are too small: no package.
TEST(SlicedEncoding, RefusesWhatItCannotSliceFaithfully) {
  const Bytes bundle = SampleData(3 * SLICE, 7);
  PackageOptions options;
  options.preset = 0;
  options.sliceSize = SLICE - 1;
  EXPECT_TRUE(EncodePackage(bundle.data(), bundle.size(), options).empty());
  options.sliceSize = SLICE;
  class Source : public ByteSource {
   public:
    Source(const Bytes& b, std::size_t n) : bytes_(b), n_(n) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
      const std::size_t got = std::min(capacity, n_ - at_);
      std::memcpy(buffer, bytes_.data() + at_, got);
      at_ += got;
      return got;
    }

   private:
    const Bytes& bytes_;
    std::size_t n_;
    std::size_t at_ = 0;
  };
  class Sink : public PackageOutput {
   public:
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
    bool WriteAt(std::uint64_t, const std::uint8_t*, std::size_t) override { return true; }
  } sink;
  for (const unsigned threads : {1u, 3u}) {
    options.threads = threads;
    Source shorter(bundle, bundle.size() - 1);
    EXPECT_FALSE(EncodePackageStream(shorter, bundle.size(), options, sink)) << threads << " threads, fewer bytes";
    Source longer(bundle, bundle.size());
    EXPECT_FALSE(EncodePackageStream(longer, bundle.size() - 1, options, sink)) << threads << " threads, more bytes";
  }
}

struct SpreadCase {
  std::uint32_t sliceSize;
  std::uint32_t sliceCount;
  SliceDecoding decoding;
  unsigned slots;
  unsigned threads;
};

// A slot costs the slice held and the decoder's window of the same size, and 2 MiB beside.
TEST(SlicesSpread, OverAThreadForEachProcessorAndASlotMoreWithinTheBudget) {
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
  const SpreadCase cases[] = {
      {64 << 20, 16, {2, 768 * MiB}, 3, 2},      // two processors, and a slot more
      {64 << 20, 16, {8, 768 * MiB}, 5, 5},      // a 32-bit launcher's budget: 5 slots of 130 MiB
      {64 << 20, 16, {32, 8192 * MiB}, 16, 16},  // no more than there are slices
      {64 << 20, 2, {4, 8192 * MiB}, 2, 2},
      {64 << 20, 16, {2, 200 * MiB}, 1, 1},      // a budget for one slot: one after another
      {64 << 20, 3, {1, 8192 * MiB}, 1, 1},      // one processor: one after another
      {1536u << 20, 3, {8, 768 * MiB}, 1, 1},    // a slice beyond the budget: one after another
      {1 << 20, 4096, {200, 8192 * MiB}, 64, 64},
  };
  for (const SpreadCase& c : cases) {
    SliceIndex index;
    index.sliceSize = c.sliceSize;
    index.sliceCount = c.sliceCount;
    const SliceSpread spread = SpreadSlices(index, c.decoding);
    EXPECT_EQ(spread.slots, c.slots) << c.sliceSize << " bytes a slice, " << c.sliceCount << " slices, "
                                     << c.decoding.threads << " threads, " << c.decoding.memoryBudget << " bytes";
    EXPECT_EQ(spread.threads, c.threads) << c.sliceSize << " bytes a slice, " << c.sliceCount << " slices, "
                                         << c.decoding.threads << " threads";
  }
}

struct SlicedDamage {
  std::string what;
  std::function<Bytes(const Bytes& bundle, const Bytes& sound)> package;
};

void PrintTo(const SlicedDamage& c, std::ostream* out) { *out << c.what; }

class DamagedSlicedPackages : public ::testing::TestWithParam<SlicedDamage> {};

// Each damage ends as a damaged plain package ends (9, an empty bundle file, no entry), side by
// side and one after another, and as the same slices decoded step by step.
TEST_P(DamagedSlicedPackages, EndAndLeaveAsADamagedPlainPackage) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes sound = SlicedPackageOf(bundle);
  ASSERT_EQ(SliceStarts(sound).size(), 4u) << "three slices";
  Bytes plainDamaged = PackageOf(bundle);
  plainDamaged.resize(plainDamaged.size() / 2);
  const Outcome damaged = StepByStep(plainDamaged, SIZE_MAX);
  ASSERT_EQ(damaged.code, EXIT_BUNDLE_MAGIC);

  const Bytes package = GetParam().package(bundle, sound);
  EXPECT_EQ(StepByStep(package, SIZE_MAX), damaged);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, SideBySide()), damaged) << "side by side";
  PipelineRun oneAfterAnother;
  const SliceDecoding one{1, std::uint64_t{1} << 30};
  oneAfterAnother.slices = &one;
  EXPECT_EQ(Pipelined(package, SIZE_MAX, oneAfterAnother), damaged) << "one after another";
}

INSTANTIATE_TEST_SUITE_P(
    Slices, DamagedSlicedPackages,
    ::testing::Values(
        SlicedDamage{"SliceTruncated",
                     [](const Bytes&, const Bytes& p) { return Bytes(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(SliceStarts(p)[2] - 100)); }},
        SlicedDamage{"ByteFlippedInTheFirstSlice", [](const Bytes&, const Bytes& p) { Bytes d = p; d[SliceStarts(p)[0] + 40] ^= 0x10; return d; }},
        SlicedDamage{"ByteFlippedNearTheEndOfTheLastSlice", [](const Bytes&, const Bytes& p) { Bytes d = p; d[SliceStarts(p)[3] - 20] ^= 0x01; return d; }},
        SlicedDamage{"CleanEndOfTheFirstSliceMissing",
                     [](const Bytes&, const Bytes& p) {
                       // Its last byte goes, and the index says so: the data stop before their clean end.
                       const std::vector<std::uint64_t> s = SliceStarts(p);
                       Bytes d = p;
                       d.erase(d.begin() + static_cast<std::ptrdiff_t>(s[1] - 1));
                       PutU32At(d, LENGTHS_AT, static_cast<std::uint32_t>(s[1] - s[0] - 1));
                       return d;
                     }},
        SlicedDamage{"IndexPointingPastTheData",
                     [](const Bytes&, const Bytes& p) {
                       const std::vector<std::uint64_t> s = SliceStarts(p);
                       Bytes d = p;
                       PutU32At(d, LENGTHS_AT + 8, static_cast<std::uint32_t>(s[3] - s[2] + 1000));
                       return d;
                     }},
        SlicedDamage{"IndexOverlappingTheSlices",
                     [](const Bytes&, const Bytes& p) {
                       // The first slice said shorter and the second longer: the second starts inside the first.
                       const std::vector<std::uint64_t> s = SliceStarts(p);
                       Bytes d = p;
                       PutU32At(d, LENGTHS_AT, static_cast<std::uint32_t>(s[1] - s[0] - 64));
                       PutU32At(d, LENGTHS_AT + 4, static_cast<std::uint32_t>(s[2] - s[1] + 64));
                       return d;
                     }},
        SlicedDamage{"IndexWithTooFewSlicesForTheSize",
                     [](const Bytes&, const Bytes& p) { Bytes d = p; PutU32At(d, SLICE_INDEX_START + 5, 2); return d; }},
        SlicedDamage{"IndexWithSlicesBelowTheSmallest",
                     [](const Bytes&, const Bytes& p) { Bytes d = p; PutU32At(d, SLICE_INDEX_START + 1, SLICE / 2); return d; }},
        SlicedDamage{"IndexWithUndefinedProperties", [](const Bytes&, const Bytes& p) { Bytes d = p; d[SLICE_INDEX_START] = 225; return d; }},
        SlicedDamage{"SliceDecodingToMoreThanTheIndexSays",
                     [](const Bytes& b, const Bytes&) {
                       return Assemble(b.size(), {Piece(b, 0, SLICE), Piece(b, SLICE, 2 * SLICE + 100), Piece(b, 2 * SLICE + 100, b.size())});
                     }},
        SlicedDamage{"SliceDecodingToFewerThanTheIndexSays",
                     [](const Bytes& b, const Bytes&) {
                       return Assemble(b.size(), {Piece(b, 0, SLICE), Piece(b, SLICE, 2 * SLICE - 100), Piece(b, 2 * SLICE - 100, b.size())});
                     }},
        SlicedDamage{"SizeOf4GiB", [](const Bytes&, const Bytes& p) { Bytes d = p; d[9] = 1; return d; }}),
    [](const auto& info) { return info.param.what; });

// The hand-made package is sound where its pieces are the slices: the damage above is the pieces'.
TEST(SlicedPackages, PutTogetherByHandFromTheirSlicesUnpack) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes package = Assemble(bundle.size(), {Piece(bundle, 0, SLICE), Piece(bundle, SLICE, 2 * SLICE),
                                                 Piece(bundle, 2 * SLICE, bundle.size())});
  const Outcome expected = StepByStep(PackageOf(bundle), SIZE_MAX);
  ASSERT_EQ(expected.code, EXIT_OK);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, SideBySide()), expected);
}

// A reader of plain packages alone (a launcher without "SLICES") decodes nothing of a sound sliced
// package: it ends as on damage.
TEST(SlicedPackages, EndAsDamagedWhereOnlyPlainPackagesAreRead) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  Bytes plainDamaged = PackageOf(bundle);
  plainDamaged[40] ^= 0x10;
  EXPECT_EQ(Pipelined(SlicedPackageOf(bundle), SIZE_MAX, PipelineRun{}), StepByStep(plainDamaged, SIZE_MAX));
}

// Sound, the slices unpack to what the plain package unpacks to; on a full disk at every stage they
// end and leave as the same slices step by step do.
TEST(SlicedPackages, UnpackAsThePlainPackageAndAsStepByStepOnAFullDisk) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes package = SlicedPackageOf(bundle);
  const Outcome plain = StepByStep(PackageOf(bundle), SIZE_MAX);
  ASSERT_EQ(plain.code, EXIT_OK);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, SideBySide()), plain);
  const std::size_t largest = package.size() + 2 * bundle.size() + 1;
  for (std::size_t capacity = package.size() - 1000; capacity < largest; capacity += (largest - package.size()) / 23) {
    EXPECT_EQ(Pipelined(package, capacity, SideBySide()), StepByStep(package, capacity)) << "a disk of " << capacity << " bytes";
  }
}

// Holds a thread back until other threads have read slices through: reads of a slice are seen
// through ReadHook; the read of a slice's last bytes marks it read through.
class SliceGate {
 public:
  explicit SliceGate(const Bytes& package) : starts_(SliceStarts(package)) {}

  void Seen(std::uint64_t at, std::size_t count) {
    for (std::size_t k = 0; k + 1 < starts_.size(); ++k) {
      if (at < starts_[k] || at >= starts_[k + 1]) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      if (at + count >= starts_[k + 1]) readThrough_.insert(k);
      changed_.notify_all();
    }
  }

  // Waits until every slice of `slices` has been read through; false when that never came (the
  // decoders are stuck on each other: the test fails instead of hanging).
  bool WaitFor(const std::set<std::size_t>& slices) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] {
      return std::includes(readThrough_.begin(), readThrough_.end(), slices.begin(), slices.end());
    });
  }

  bool InSlice(std::uint64_t at, std::size_t k) const { return at >= starts_[k] && at < starts_[k + 1]; }

 private:
  std::vector<std::uint64_t> starts_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::size_t> readThrough_;
};

TEST(SlicedPackageThreads, HandOnTheSlicesInOrderWhenTheyFinishOutOfOrder) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes package = SlicedPackageOf(bundle);
  SliceGate gate(package);
  bool heldBack = true;
  PipelineRun run = SideBySide();
  run.beforeRead = [&](std::uint64_t at, std::size_t count) {
    // The first slice's decoder waits until the second and third slices have been read through.
    if (gate.InSlice(at, 0)) heldBack = heldBack && gate.WaitFor({1, 2});
    gate.Seen(at, count);
  };
  EXPECT_EQ(Pipelined(package, SIZE_MAX, run), StepByStep(package, SIZE_MAX));
  EXPECT_TRUE(heldBack) << "the later slices were read through while the first waited";
}

TEST(SlicedPackageThreads, GiveTheSameBytesToAWriterSlowerThanEveryDecoder) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes package = SlicedPackageOf(bundle);
  SliceGate gate(package);
  bool heldBack = true;
  bool first = true;
  PipelineRun run = SideBySide();
  run.beforeRead = [&](std::uint64_t at, std::size_t count) { gate.Seen(at, count); };
  run.beforeWrite = [&] {
    // The bundle file takes its first chunk only once every slice has been read through.
    if (first) heldBack = gate.WaitFor({0, 1, 2});
    first = false;
  };
  EXPECT_EQ(Pipelined(package, SIZE_MAX, run), StepByStep(package, SIZE_MAX));
  EXPECT_TRUE(heldBack) << "every slice was read through while the writer waited";
}

struct RefusedStarts {
  std::string what;
  // The pipeline's threads: 1 the one that writes the slices as they come; once that is refused,
  // 2 and 3 the plain run's decoder and writer, which the slices then go through.
  std::vector<int> pipeline;
  std::vector<int> slices;    // the slices' decoders, 1 the first
  std::vector<int> windows;   // the slices' decoders whose window is refused, 1 the first to ask
  int sliceStarts = 3;        // the slices' decoders asked for
};

void PrintTo(const RefusedStarts& c, std::ostream* out) { *out << c.what; }

// Refuses the windows it is told to, counted from 1 in the order they are asked for.
class RefusingGate : public WindowGate {
 public:
  explicit RefusingGate(std::vector<int> refused) : refused_(std::move(refused)) {}
  bool Grant() override {
    std::lock_guard<std::mutex> locked(mutex_);
    return std::find(refused_.begin(), refused_.end(), ++asked_) == refused_.end();
  }

 private:
  std::vector<int> refused_;
  std::mutex mutex_;
  int asked_ = 0;
};

class SlicedPackageWithoutThreads : public ::testing::TestWithParam<RefusedStarts> {};

// Sound and damaged, the outcome is the one step by step, whichever threads or windows could not be
// had; on the caller's thread the slices go one after another, answering its messages between
// chunks, never waiting on a slice's thread.
TEST_P(SlicedPackageWithoutThreads, EndsAndLeavesTheSame) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes sound = SlicedPackageOf(bundle);
  Bytes flipped = sound;
  flipped[SliceStarts(sound)[2] + 40] ^= 0x10;
  for (const Bytes* package : std::vector<const Bytes*>{&sound, &flipped}) {
    RefusingWaiter waiter(GetParam().pipeline);
    RefusingWaiter sliceStarter(GetParam().slices);
    RefusingGate windows(GetParam().windows);
    SliceDecoding decoding = SIDE_BY_SIDE;
    decoding.starter = &sliceStarter;
    decoding.windows = &windows;
    PipelineRun run;
    run.slices = &decoding;
    run.waiter = &waiter;
    EXPECT_EQ(Pipelined(*package, SIZE_MAX, run), StepByStep(*package, SIZE_MAX)) << (package == &sound ? "sound" : "flipped");
    EXPECT_EQ(sliceStarter.starts(), GetParam().sliceStarts) << "the slices' decoders asked for";
    if (GetParam().sliceStarts == 0 && package == &sound) {
      EXPECT_GT(waiter.meanwhiles(), 0) << "the caller's thread answers its messages";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Refused, SlicedPackageWithoutThreads,
                         ::testing::Values(RefusedStarts{"OneSliceDecoder", {}, {2}, {}},
                                           RefusedStarts{"EverySliceDecoder", {}, {1, 2, 3}, {}},
                                           RefusedStarts{"TheSlicesWriter", {1}, {}, {}},
                                           RefusedStarts{"OneWindow", {}, {}, {2}},
                                           RefusedStarts{"TwoWindows", {}, {}, {1, 3}},
                                           RefusedStarts{"EveryWindow", {}, {}, {1, 2, 3}},
                                           RefusedStarts{"Every", {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {}, 0}),
                         [](const auto& info) { return info.param.what; });

}  // namespace
