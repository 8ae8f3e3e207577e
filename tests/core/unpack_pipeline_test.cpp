// The unpacking pipeline against unpacking step by step (decode the whole package into the bundle
// file, release the package, extract the bundle file), both on one small disk in memory whose room
// the package, the bundle file and the entries share: for damaged packages and archives and for
// every size of disk, the pipeline ends with the same code and leaves the same bundle file and the
// same entry files. Decoder and writer slowed in turn give the same bytes too.
#include "unpack_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "bundle_writer.h"
#include "decode_package.h"
#include "exit_codes.h"
#include "package_writer.h"
#include "temp_dir.h"

namespace {

using testing_support::Bytes;
using testing_support::SampleData;

// A disk of a given size: what is written beyond it is refused.
class Disk {
 public:
  explicit Disk(std::size_t capacity) : capacity_(capacity) {}
  // Takes up to `count` bytes of room; how many it got.
  std::size_t Take(std::size_t count) {
    const std::size_t got = std::min(count, capacity_ - used_);
    used_ += got;
    return got;
  }
  void Free(std::size_t count) { used_ -= count; }

 private:
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// The package file's data, on the disk until released; reads can be slowed.
class DiskPackage : public PackageData {
 public:
  DiskPackage(const Bytes& package, Disk& disk, std::chrono::microseconds delay)
      : package_(package), disk_(disk), delay_(delay) {
    held_ = disk_.Take(package_.size());
  }
  bool Fits() const { return held_ == package_.size(); }
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    std::this_thread::sleep_for(delay_);
    const std::size_t count = std::min({capacity, std::size_t{65536}, package_.size() - at_});
    std::copy(package_.begin() + static_cast<std::ptrdiff_t>(at_), package_.begin() + static_cast<std::ptrdiff_t>(at_ + count), buffer);
    at_ += count;
    return count;
  }
  bool Rewind() override {
    at_ = PACKAGE_HEADER_SIZE;
    return true;
  }
  void Release() override {
    disk_.Free(held_);
    held_ = 0;
  }

 private:
  const Bytes& package_;
  Disk& disk_;
  std::chrono::microseconds delay_;
  std::size_t at_ = PACKAGE_HEADER_SIZE;
  std::size_t held_ = 0;
};

// The bundle file on the disk; writes can be slowed.
class DiskBundle : public BundleOutput {
 public:
  DiskBundle(Disk& disk, std::chrono::microseconds delay) : disk_(disk), delay_(delay) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    std::this_thread::sleep_for(delay_);
    const std::size_t got = disk_.Take(count);
    bytes_.insert(bytes_.end(), bytes, bytes + got);
    return got == count;
  }
  bool Empty() override {
    disk_.Free(bytes_.size());
    bytes_.clear();
    return true;
  }
  bool ReadFromStart() override {
    at_ = 0;
    return true;
  }
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t count = std::min(capacity, bytes_.size() - at_);
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count), buffer);
    at_ += count;
    return count;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Disk& disk_;
  std::chrono::microseconds delay_;
  Bytes bytes_;
  std::size_t at_ = 0;
};

// Entry files on the disk.
class DiskEntries : public EntryFiles {
 public:
  explicit DiskEntries(Disk& disk) : disk_(disk) {}
  bool Create(std::string_view name, char (&path)[PATH_BUFFER_SIZE]) override {
    current_ = std::string(name);
    Drop(current_);
    files_[current_];
    made_.push_back(current_);
    std::fill(std::begin(path), std::end(path), '\0');
    std::copy(current_.begin(), current_.end(), path);
    return true;
  }
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    const std::size_t got = disk_.Take(count);
    files_[current_].insert(files_[current_].end(), bytes, bytes + got);
    return got == count;
  }
  bool Finish() override { return true; }
  void Abandon() override { Drop(current_); }
  void RemoveAll() override {
    for (const std::string& name : made_) Drop(name);
    made_.clear();
  }
  const std::map<std::string, Bytes>& files() const { return files_; }

 private:
  void Drop(const std::string& name) {
    const auto found = files_.find(name);
    if (found == files_.end()) return;
    disk_.Free(found->second.size());
    files_.erase(found);
  }

  Disk& disk_;
  std::map<std::string, Bytes> files_;
  std::vector<std::string> made_;
  std::string current_;
};

// What an unpacking ended with and left.
struct Outcome {
  int code = 0;
  Bytes bundle;
  std::map<std::string, Bytes> files;
  std::string launch;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "code " << o.code << ", bundle of " << o.bundle.size() << " bytes, launch \"" << o.launch << "\", files";
  for (const auto& [name, data] : o.files) *out << " " << name << ":" << data.size();
}

bool operator==(const Outcome& a, const Outcome& b) {
  return a.code == b.code && a.bundle == b.bundle && a.files == b.files && a.launch == b.launch;
}

// Waits by joining, and refuses the threads whose starts are numbered in `refused` (1 the first).
class RefusingWaiter : public JoiningWaiter {
 public:
  explicit RefusingWaiter(std::vector<int> refused = {}) : refused_(std::move(refused)) {}
  bool Start(Thread& thread, void (*run)(void*), void* context) override {
    ++starts_;
    if (std::find(refused_.begin(), refused_.end(), starts_) != refused_.end()) return false;
    return thread.Start(run, context);
  }
  void Meanwhile() override { ++meanwhiles_; }
  int meanwhiles() const { return meanwhiles_; }
  int starts() const { return starts_; }

 private:
  std::vector<int> refused_;
  int starts_ = 0;
  int meanwhiles_ = 0;
};

// The package file written (refused when it does not fit), then unpacked by the pipeline.
Outcome Pipelined(const Bytes& package, std::size_t capacity, std::chrono::microseconds decoderDelay = {},
                  std::chrono::microseconds writerDelay = {}, ThreadWaiter* waiterGiven = nullptr) {
  Disk disk(capacity);
  DiskPackage data(package, disk, decoderDelay);
  Outcome out;
  if (!data.Fits()) return out;
  DiskBundle bundle(disk, writerDelay);
  DiskEntries entries(disk);
  char launchPath[PATH_BUFFER_SIZE] = {};
  BundleExtractor extractor(entries, WesternEuropeanCodePage(), launchPath);
  std::uint8_t header[PACKAGE_HEADER_SIZE];
  std::copy(package.begin(), package.begin() + PACKAGE_HEADER_SIZE, header);
  RefusingWaiter joining;
  ThreadWaiter& waiter = waiterGiven != nullptr ? *waiterGiven : joining;
  out.code = UnpackPackage(ParsePackageHeader(header), data, bundle, &extractor, waiter);
  out.bundle = bundle.bytes();
  out.files = entries.files();
  out.launch = launchPath;
  return out;
}

// Collects the decoded bytes into the bundle file, refusing all when it cannot take them all.
class BundleWriter : public ByteSink {
 public:
  explicit BundleWriter(DiskBundle& bundle) : bundle_(bundle) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override { return bundle_.Write(bytes, count); }

 private:
  DiskBundle& bundle_;
};

// The same, step by step: the whole package decoded into the bundle file (emptied when that fails),
// the package released, the bundle file extracted.
Outcome StepByStep(const Bytes& package, std::size_t capacity) {
  Disk disk(capacity);
  DiskPackage data(package, disk, {});
  Outcome out;
  if (!data.Fits()) return out;
  DiskBundle bundle(disk, {});
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  std::copy(package.begin(), package.begin() + PACKAGE_HEADER_SIZE, headerBytes);
  const PackageHeader header = ParsePackageHeader(headerBytes);
  BundleWriter writer(bundle);
  const auto size = static_cast<std::uint32_t>(header.uncompressedSize);
  const bool decoded = header.uncompressedSize <= UINT32_MAX &&
                       DecodeLzma(SplitProperties(header.properties), size, data, size, writer).outcome == DecodeOutcome::Complete;
  if (!decoded) bundle.Empty();
  data.Release();
  DiskEntries entries(disk);
  char launchPath[PATH_BUFFER_SIZE] = {};
  BundleExtractor extractor(entries, WesternEuropeanCodePage(), launchPath);
  bundle.ReadFromStart();
  out.code = ExtractFromSource(bundle, extractor);
  out.bundle = bundle.bytes();
  out.files = entries.files();
  out.launch = launchPath;
  return out;
}

std::vector<BundleFile> Files() {
  return {{"readme.txt", SampleData(3000, 1)}, {"engine.dll", SampleData(1'600'000, 2)}, {"empty.dat", {}},
          {"setup.exe", SampleData(300'000, 3)}, {"data.cab", SampleData(700'000, 4)}};
}

Bytes PackageOf(const Bytes& bundle) {
  PackageOptions options;
  options.preset = 1;
  return EncodePackage(bundle.data(), bundle.size(), options);
}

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
