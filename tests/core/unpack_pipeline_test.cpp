// The unpacking pipeline against unpacking step by step (decode the whole package into the bundle
// file, release the package, extract the bundle file), both on one small disk in memory whose room
// the package, the bundle file and the entries share: for damaged packages and archives and for
// every size of disk, the pipeline ends with the same code and leaves the same bundle file and the
// same entry files. Decoder and writer slowed in turn give the same bytes too.
#include "unpack_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "pipeline_fixture.h"

namespace {

using namespace pipeline_fixture;

struct DamageCase {
  std::string what;
  std::function<Bytes()> package;
  int code;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.what; }

class PipelineAgainstStepByStep : public ::testing::TestWithParam<DamageCase> {};

TEST_P(PipelineAgainstStepByStep, EndsAndLeavesTheSame) {
  const Bytes package = GetParam().package();
  const Outcome expected = StepByStep(package, SIZE_MAX);
  EXPECT_EQ(expected.code, GetParam().code);
  EXPECT_EQ(Pipelined(package, SIZE_MAX), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, PipelineAgainstStepByStep,
    ::testing::Values(
        DamageCase{"Sound", [] { return PackageOf(EncodeBundle(Files(), 3)); }, EXIT_OK},
        DamageCase{"Truncated", [] { Bytes p = PackageOf(EncodeBundle(Files(), 3)); p.resize(p.size() / 2); return p; },
                   EXIT_BUNDLE_MAGIC},
        DamageCase{"FlippedEarly", [] { Bytes p = PackageOf(EncodeBundle(Files(), 3)); p[40] ^= 0x10; return p; },
                   EXIT_BUNDLE_MAGIC},
        DamageCase{"FlippedNearTheEnd",
                   [] { Bytes p = PackageOf(EncodeBundle(Files(), 3)); p[p.size() - 20] ^= 0x01; return p; },
                   EXIT_BUNDLE_MAGIC},
        DamageCase{"BadNameAtTheThirdEntry",
                   [] { std::vector<BundleFile> f = Files(); f[2].name = "aux.dat"; return PackageOf(EncodeBundle(f, 3)); },
                   EXIT_ENTRY_CREATE},
        DamageCase{"LastEntryRunsPastTheEnd",
                   [] { Bytes b = EncodeBundle(Files(), 3); b.resize(b.size() - 1000); return PackageOf(b); },
                   EXIT_BUNDLE_MAGIC},
        DamageCase{"DictionaryFieldTooSmall",
                   [] { Bytes p = PackageOf(EncodeBundle(Files(), 3)); p[1] = 0; p[2] = 0x10; p[3] = 0; p[4] = 0; return p; },
                   EXIT_OK}),
    [](const auto& info) { return info.param.what; });

// A full disk at every stage: the package alone, the bundle file, and every entry in turn. The
// pipeline writes the bundle file and the entries at once, where step by step the package goes
// first; it must still end and leave exactly as step by step does.
TEST(PipelineOnAFullDisk, EndsAndLeavesTheSameAtEverySize) {
  const Bytes bundle = EncodeBundle(Files(), 3);
  const Bytes package = PackageOf(bundle);
  const std::size_t largest = package.size() + 2 * bundle.size() + 1;
  for (std::size_t capacity = package.size() - 1000; capacity < largest; capacity += (largest - package.size()) / 23) {
    const Outcome expected = StepByStep(package, capacity);
    EXPECT_EQ(Pipelined(package, capacity), expected) << "a disk of " << capacity << " bytes";
  }
}

// The hand-over between the threads: a slow decoder and a slow writer give the same bytes.
TEST(PipelineThreads, GiveTheSameBytesWhicheverSideIsSlow) {
  const Bytes package = PackageOf(EncodeBundle(Files(), 3));
  const Outcome expected = StepByStep(package, SIZE_MAX);
  ASSERT_EQ(expected.code, EXIT_OK);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, std::chrono::milliseconds(5), {}), expected);
  EXPECT_EQ(Pipelined(package, SIZE_MAX, {}, std::chrono::milliseconds(20)), expected);
}

// Threads that cannot be had: the decoder's, the writer's, or any at all (the package's release and
// an extraction done again included). The same steps then run on the caller's thread, which hears
// of each chunk, with the same outcomes as step by step, damaged packages and a full disk among them.
struct RefusedThreads {
  std::string what;
  std::vector<int> refused;
};

void PrintTo(const RefusedThreads& c, std::ostream* out) { *out << c.what; }

class PipelineWithoutThreads : public ::testing::TestWithParam<RefusedThreads> {};

TEST_P(PipelineWithoutThreads, EndsAndLeavesTheSame) {
  std::vector<std::pair<std::string, Bytes>> packages = {{"sound", PackageOf(EncodeBundle(Files(), 3))}};
  packages.emplace_back("truncated", packages[0].second);
  packages.back().second.resize(packages.back().second.size() / 2);
  packages.emplace_back("flipped", packages[0].second);
  packages.back().second[40] ^= 0x10;
  std::vector<BundleFile> badName = Files();
  badName[2].name = "aux.dat";
  packages.emplace_back("bad name", PackageOf(EncodeBundle(badName, 3)));
  for (const auto& [what, package] : packages) {
    for (const std::size_t capacity : {SIZE_MAX, package.size() + 500'000}) {
      RefusingWaiter waiter(GetParam().refused);
      EXPECT_EQ(Pipelined(package, capacity, {}, {}, &waiter), StepByStep(package, capacity))
          << what << ", a disk of " << capacity << " bytes";
      if (what == "sound" && capacity == SIZE_MAX) {
        EXPECT_GT(waiter.meanwhiles(), 0) << "the caller's thread hears of each chunk";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Refused, PipelineWithoutThreads,
                         ::testing::Values(RefusedThreads{"Decoder", {1}}, RefusedThreads{"Writer", {2}},
                                           RefusedThreads{"Every", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}),
                         [](const auto& info) { return info.param.what; });

// Damage is decoded once: only data that reach further back than the declared window are decoded
// again with the whole output as the window.
TEST(PipelineDecodes, DamagedDataOnceAndAWindowTooSmallTwice) {
  const Bytes sound = PackageOf(EncodeBundle(Files(), 3));
  Bytes damaged = sound;
  damaged[40] ^= 0x10;
  Bytes smallWindow = sound;
  smallWindow[1] = 0;
  smallWindow[2] = 0x10;
  smallWindow[3] = 0;
  smallWindow[4] = 0;
  for (const auto& [package, passes] : {std::pair{sound, 1}, std::pair{damaged, 1}, std::pair{smallWindow, 2}}) {
    RefusingWaiter waiter;
    Pipelined(package, SIZE_MAX, {}, {}, &waiter);
    // Each pass starts a decoder and a writer; the release of the package one more thread.
    EXPECT_EQ(waiter.starts(), 2 * passes + 1);
  }
}

}  // namespace
