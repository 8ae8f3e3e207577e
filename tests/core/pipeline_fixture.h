#pragma once

// A small disk in memory on which the package, the bundle file and the entries share the room, and
// the unpacking pipeline run on it, against the same steps one after the other: the fixture of the
// pipeline's tests, plain and sliced packages alike.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bundle_writer.h"
#include "exit_codes.h"
#include "package_writer.h"
#include "temp_dir.h"
#include "unpack_pipeline.h"
#include "zstd_package.h"

namespace pipeline_fixture {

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

// Told of each read of the package's bytes at a place (a sliced package's slices), before it is
// made, with the thread that reads: a test holds a read back there.
using ReadHook = std::function<void(std::uint64_t at, std::size_t count)>;

// The package file's data, on the disk until released; reads can be slowed.
class DiskPackage : public PackageData {
 public:
  DiskPackage(const Bytes& package, Disk& disk, std::chrono::microseconds delay, ReadHook beforeRead = {})
      : package_(package), disk_(disk), delay_(delay), beforeRead_(std::move(beforeRead)) {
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
  std::size_t ReadAt(std::uint64_t at, std::uint8_t* buffer, std::size_t count) override {
    if (beforeRead_) beforeRead_(at, count);
    std::this_thread::sleep_for(delay_);
    if (at >= package_.size()) return 0;
    const std::size_t got = std::min<std::size_t>(count, package_.size() - at);
    std::copy_n(package_.begin() + static_cast<std::ptrdiff_t>(at), got, buffer);
    return got;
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
  ReadHook beforeRead_;
  std::size_t at_ = PACKAGE_HEADER_SIZE;
  std::size_t held_ = 0;
};

// Told of each write to the bundle file, before it is made.
using WriteHook = std::function<void()>;

// The bundle file on the disk; writes can be slowed.
class DiskBundle : public BundleOutput {
 public:
  DiskBundle(Disk& disk, std::chrono::microseconds delay, WriteHook beforeWrite = {})
      : disk_(disk), delay_(delay), beforeWrite_(std::move(beforeWrite)) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    if (beforeWrite_) beforeWrite_();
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
  WriteHook beforeWrite_;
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

inline void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "code " << o.code << ", bundle of " << o.bundle.size() << " bytes, launch \"" << o.launch << "\", files";
  for (const auto& [name, data] : o.files) *out << " " << name << ":" << data.size();
}

inline bool operator==(const Outcome& a, const Outcome& b) {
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

// How a test runs the pipeline beyond the package and the disk: slowed, its threads refused, its
// reads and writes held back, a sliced package's slices decoded (or, without `slices`, refused), a
// Zstandard package's frame decoded (or, without `zstd`, refused).
struct PipelineRun {
  std::chrono::microseconds decoderDelay{};
  std::chrono::microseconds writerDelay{};
  ThreadWaiter* waiter = nullptr;
  const SliceDecoding* slices = nullptr;
  FrameDecoder zstd = nullptr;
  ReadHook beforeRead;
  WriteHook beforeWrite;
};

// The package file written (refused when it does not fit), then unpacked by the pipeline.
inline Outcome Pipelined(const Bytes& package, std::size_t capacity, const PipelineRun& run) {
  Disk disk(capacity);
  DiskPackage data(package, disk, run.decoderDelay, run.beforeRead);
  Outcome out;
  if (!data.Fits()) return out;
  DiskBundle bundle(disk, run.writerDelay, run.beforeWrite);
  DiskEntries entries(disk);
  char launchPath[PATH_BUFFER_SIZE] = {};
  BundleExtractor extractor(entries, WesternEuropeanCodePage(), launchPath);
  std::uint8_t header[PACKAGE_HEADER_SIZE];
  std::copy(package.begin(), package.begin() + PACKAGE_HEADER_SIZE, header);
  RefusingWaiter joining;
  ThreadWaiter& waiter = run.waiter != nullptr ? *run.waiter : joining;
  out.code = UnpackPackage(ParsePackageHeader(header), data, bundle, &extractor, waiter, nullptr,
                           PackageReaders{run.slices, run.zstd});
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

inline Outcome Pipelined(const Bytes& package, std::size_t capacity, std::chrono::microseconds decoderDelay = {},
                         std::chrono::microseconds writerDelay = {}, ThreadWaiter* waiter = nullptr) {
  PipelineRun run;
  run.decoderDelay = decoderDelay;
  run.writerDelay = writerDelay;
  run.waiter = waiter;
  return Pipelined(package, capacity, run);
}

// The same, step by step: the whole package decoded into the bundle file (emptied when that fails),
// the package released, the bundle file extracted.
inline Outcome StepByStep(const Bytes& package, std::size_t capacity) {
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
  bool decoded = false;
  if (IsSlicedPackage(header)) {
    // A sliced package's slices one after another, on this thread.
    SliceIndex index;
    decoded = ReadSliceIndex(header, data, index) &&
              DecodeSlices(index, data, writer, SliceDecoding{}).outcome == DecodeOutcome::Complete;
  } else if (IsZstdPackage(header)) {
    decoded = header.uncompressedSize <= UINT32_MAX && DecodeZstd(data, size, writer).outcome == DecodeOutcome::Complete;
  } else {
    decoded = header.uncompressedSize <= UINT32_MAX &&
              DecodeLzma(SplitProperties(header.properties), size, data, size, writer).outcome == DecodeOutcome::Complete;
  }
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

inline std::vector<BundleFile> Files() {
  return {{"readme.txt", SampleData(3000, 1)}, {"engine.dll", SampleData(1'600'000, 2)}, {"empty.dat", {}},
          {"setup.exe", SampleData(300'000, 3)}, {"data.cab", SampleData(700'000, 4)}};
}

inline Bytes PackageOf(const Bytes& bundle) {
  PackageOptions options;
  options.preset = 1;
  return EncodePackage(bundle.data(), bundle.size(), options);
}

}  // namespace pipeline_fixture
