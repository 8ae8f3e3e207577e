#include "unpack_pipeline.h"

#include <cstring>

#include "chunk_queue.h"
#include "exit_codes.h"
#include "zstd_package.h"

namespace {

// One attempt at decoding the package, with one window, through the queue or, where no thread or
// queue can be had, straight on the caller's thread.
struct Pass {
  const PackageHeader& header;
  const SliceIndex* slices;  // a sliced package's, else null
  const SliceDecoding* decoding;
  FrameDecoder frame;  // a Zstandard package's, else null
  PackageData& data;
  BundleOutput& bundle;
  BundleExtractor* extractor;
  DecodeProgress* progress;
  std::uint32_t window;
  ChunkQueue queue;
  DecodeResult result;
  bool bundleRefused = false;
  bool feeding;
  std::uint64_t written = 0;

  Pass(const PackageHeader& h, const SliceIndex* i, const SliceDecoding* s, FrameDecoder f, PackageData& d,
       BundleOutput& b, BundleExtractor* e, DecodeProgress* p, std::uint32_t w)
      : header(h), slices(i), decoding(s), frame(f), data(d), bundle(b), extractor(e), progress(p), window(w),
        feeding(e != nullptr) {}
};

// Takes a chunk of decoded bytes: into the bundle file, then to the extraction. False once the
// bundle file has refused one, which stops the decoder.
bool Consume(Pass& pass, const std::uint8_t* bytes, std::size_t count) {
  if (pass.bundleRefused) return false;
  if (!pass.bundle.Write(bytes, count)) {
    pass.bundleRefused = true;
    return false;
  }
  pass.written += count;
  if (pass.progress != nullptr) pass.progress->Report(pass.written, pass.header.uncompressedSize);
  if (pass.feeding) pass.feeding = pass.extractor->Feed(bytes, count);
  return true;
}

// The decoder's side: hands the decoded bytes over in chunks.
class QueueSink : public ByteSink {
 public:
  explicit QueueSink(ChunkQueue& queue) : queue_(queue) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    while (count > 0) {
      std::uint8_t* chunk = queue_.FreeChunk();
      if (chunk == nullptr) return false;
      const std::size_t take = count < ChunkQueue::CHUNK_SIZE ? count : ChunkQueue::CHUNK_SIZE;
      std::memcpy(chunk, bytes, take);
      queue_.Hand(take);
      bytes += take;
      count -= take;
    }
    return true;
  }

 private:
  ChunkQueue& queue_;
};

// The decoder writing straight to the bundle file and the extraction; on the caller's thread, the
// waiter hears of each chunk.
class DirectSink : public ByteSink {
 public:
  DirectSink(Pass& pass, ThreadWaiter* waiter) : pass_(pass), waiter_(waiter) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    const bool taken = Consume(pass_, bytes, count);
    if (waiter_ != nullptr) waiter_->Meanwhile();
    return taken;
  }

 private:
  Pass& pass_;
  ThreadWaiter* waiter_;
};

DecodeResult DecodeInto(Pass& pass, ByteSink& sink) {
  if (pass.slices != nullptr) return DecodeSlices(*pass.slices, pass.data, sink, *pass.decoding);
  if (pass.frame != nullptr) return pass.frame(pass.data, pass.header.uncompressedSize, sink);
  return DecodeLzma(SplitProperties(pass.header.properties), pass.window, pass.data, pass.header.uncompressedSize, sink);
}

void Decode(void* context) {
  auto& pass = *static_cast<Pass*>(context);
  QueueSink sink(pass.queue);
  pass.result = DecodeInto(pass, sink);
  pass.queue.Close(pass.result.outcome == DecodeOutcome::Complete);
}

// A sliced package's slices are decoded ahead into their own slots by the slices' threads; this one
// writes each slot's bytes straight from it, in order, without the queue's copy.
void DecodeSlicesAndWrite(void* context) {
  auto& pass = *static_cast<Pass*>(context);
  DirectSink sink(pass, nullptr);
  pass.result = DecodeInto(pass, sink);
}

// The writer's side: takes each chunk in turn; a bundle file that refuses one stops the decoder.
void Write(void* context) {
  auto& pass = *static_cast<Pass*>(context);
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  while (pass.queue.Take(bytes, count)) {
    if (!Consume(pass, bytes, count)) pass.queue.Stop();
    pass.queue.GiveBack();
  }
}

// Runs one pass; true when the bundle file took the whole, cleanly ending, output. A sliced package
// decoded side by side needs no queue: one thread hands its slots on. Without a queue or threads,
// the decoder runs on the caller's thread instead, from the data's start.
bool RunPass(Pass& pass, ThreadWaiter& waiter) {
  Thread decoder;
  Thread writer;
  const bool sideBySide = pass.slices != nullptr && SpreadSlices(*pass.slices, *pass.decoding).slots >= 2;
  if (sideBySide && waiter.Start(writer, DecodeSlicesAndWrite, &pass)) {
    waiter.WaitFor(writer);
    writer.Join();
    return pass.result.outcome == DecodeOutcome::Complete && !pass.bundleRefused;
  }
  const bool decoding = pass.queue.Ready() && waiter.Start(decoder, Decode, &pass);
  if (decoding && waiter.Start(writer, Write, &pass)) {
    waiter.WaitFor(writer);
    writer.Join();
    waiter.WaitFor(decoder);
    decoder.Join();
    return pass.queue.Complete() && !pass.bundleRefused;
  }
  if (decoding) {
    // The decoder started alone: it is stopped at its first chunk, and the data read again.
    pass.queue.Stop();
    waiter.WaitFor(decoder);
    decoder.Join();
    if (!pass.data.Rewind()) return false;
  }
  // On the caller's thread a sliced package's slices are decoded one after another: handing them on
  // from the threads that decode them ahead would wait on those threads without answering the
  // caller's messages.
  const SliceDecoding* given = pass.decoding;
  SliceDecoding oneAfterAnother;
  if (given != nullptr) {
    oneAfterAnother = *given;
    oneAfterAnother.threads = 1;
    pass.decoding = &oneAfterAnother;
  }
  DirectSink sink(pass, &waiter);
  pass.result = DecodeInto(pass, sink);
  pass.decoding = given;
  return pass.result.outcome == DecodeOutcome::Complete && !pass.bundleRefused;
}

// Decodes into the bundle file with the declared dictionary as the window, then once more with the
// whole output as the window when that failed on data that may reach further back than the window.
// False (the bundle file emptied, the extraction started over) when neither gives the whole output;
// `bundleRefused` tells whether the bundle file refused it.
// A sliced package's slices are decoded with their whole output as the window at once, and a
// Zstandard package's frame with the window it tells.
bool DecodeWithWindows(const PackageHeader& header, const SliceIndex* slices, const SliceDecoding* decoding,
                       FrameDecoder frame, PackageData& data, BundleOutput& bundle, BundleExtractor* extractor,
                       ThreadWaiter& waiter, DecodeProgress* progress, bool& bundleRefused) {
  const auto outputSize = static_cast<std::uint32_t>(header.uncompressedSize);
  std::uint32_t window = header.dictionarySize < outputSize ? header.dictionarySize : outputSize;
  for (;;) {
    Pass pass(header, slices, decoding, frame, data, bundle, extractor, progress, window);
    const bool decoded = RunPass(pass, waiter);
    bundleRefused = pass.bundleRefused;
    if (decoded) return true;
    if (extractor != nullptr) extractor->StartOver();
    bundle.Empty();
    if (bundleRefused || window == outputSize || !pass.result.windowTooSmall || !data.Rewind()) return false;
    window = outputSize;
  }
}

void Release(void* data, ThreadWaiter* between) {
  static_cast<PackageData*>(data)->Release();
  if (between != nullptr) between->Meanwhile();
}

// The bundle file read back, the caller's messages answered between its chunks where the reading
// runs on the caller's thread.
class AnsweringSource : public ByteSource {
 public:
  AnsweringSource(ByteSource& source, ThreadWaiter* between) : source_(source), between_(between) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    if (between_ != nullptr) between_->Meanwhile();
    return source_.Read(buffer, capacity);
  }

 private:
  ByteSource& source_;
  ThreadWaiter* between_;
};

// Extraction done again on its own, from the complete bundle file.
struct Extraction {
  BundleOutput& bundle;
  BundleExtractor& extractor;
  int code = EXIT_ENTRY_CREATE;
};

void Extract(void* context, ThreadWaiter* between) {
  auto& extraction = *static_cast<Extraction*>(context);
  extraction.extractor.StartOver();
  AnsweringSource source(extraction.bundle, between);
  if (extraction.bundle.ReadFromStart()) extraction.code = ExtractFromSource(source, extraction.extractor);
}

// A piece of work beside the caller, as a thread runs it.
struct Beside {
  BesideWork run;
  void* context;
};

void RunOnItsThread(void* beside) {
  const auto& work = *static_cast<Beside*>(beside);
  work.run(work.context, nullptr);
}

}  // namespace

void RunBeside(ThreadWaiter& waiter, BesideWork run, void* context) {
  Thread thread;
  Beside beside{run, context};
  if (!waiter.Start(thread, RunOnItsThread, &beside)) {
    run(context, &waiter);
    return;
  }
  waiter.WaitFor(thread);
  thread.Join();
}

int UnpackPackage(const PackageHeader& header, PackageData& data, BundleOutput& bundle, BundleExtractor* extractor,
                  ThreadWaiter& waiter, DecodeProgress* progress, const PackageReaders& readers) {
  bool decoded = false;
  bool bundleRefused = false;
  SliceIndex index;
  const SliceDecoding* slices = readers.slices;
  const bool sliced = slices != nullptr && IsSlicedPackage(header) && ReadSliceIndex(header, data, index);
  const SliceIndex* indexGiven = sliced ? &index : nullptr;
  const FrameDecoder frame = IsZstdPackage(header) ? readers.zstd : nullptr;
  if (header.uncompressedSize <= UINT32_MAX &&
      (header.properties < FIRST_UNDEFINED_PROPERTIES || sliced || frame != nullptr)) {
    decoded = DecodeWithWindows(header, indexGiven, slices, frame, data, bundle, extractor, waiter, progress,
                                bundleRefused);
    // The bundle file must be written as it would be on its own: without the entries beside it.
    const bool startOver = !decoded && bundleRefused && data.Rewind();
    if (startOver)
      decoded = DecodeWithWindows(header, indexGiven, slices, frame, data, bundle, nullptr, waiter, progress,
                                  bundleRefused);
  }
  RunBeside(waiter, Release, &data);
  if (!decoded) return EXIT_PACKAGE_DAMAGED;
  if (extractor == nullptr) return EXIT_OK;
  if (!extractor->StoppedBySystem() && !extractor->AtStart()) return extractor->Finish();
  Extraction extraction{bundle, *extractor};
  RunBeside(waiter, Extract, &extraction);
  return extraction.code;
}
