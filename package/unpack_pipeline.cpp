#include "unpack_pipeline.h"

#include <cstring>

#include "chunk_queue.h"
#include "exit_codes.h"

namespace {

// One attempt at decoding the package, with one window, through the queue.
struct Pass {
  const PackageHeader& header;
  PackageData& data;
  BundleOutput& bundle;
  BundleExtractor* extractor;
  DecodeProgress* progress;
  std::uint32_t window;
  ChunkQueue queue;
  bool bundleRefused = false;

  Pass(const PackageHeader& h, PackageData& d, BundleOutput& b, BundleExtractor* e, DecodeProgress* p, std::uint32_t w)
      : header(h), data(d), bundle(b), extractor(e), progress(p), window(w) {}
};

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

void Decode(void* context) {
  auto& pass = *static_cast<Pass*>(context);
  QueueSink sink(pass.queue);
  const DecodeResult result = DecodeLzma(SplitProperties(pass.header.properties), pass.window, pass.data,
                                         pass.header.uncompressedSize, sink);
  pass.queue.Close(result.outcome == DecodeOutcome::Complete);
}

// The writer's side: each chunk goes to the bundle file, then to the extraction. A bundle file that
// refuses a chunk stops the decoder.
void Write(void* context) {
  auto& pass = *static_cast<Pass*>(context);
  bool feeding = pass.extractor != nullptr;
  std::uint64_t written = 0;
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  while (pass.queue.Take(bytes, count)) {
    if (!pass.bundleRefused && !pass.bundle.Write(bytes, count)) {
      pass.bundleRefused = true;
      pass.queue.Stop();
    }
    if (!pass.bundleRefused) {
      written += count;
      if (pass.progress != nullptr) pass.progress->Report(written, pass.header.uncompressedSize);
      if (feeding) feeding = pass.extractor->Feed(bytes, count);
    }
    pass.queue.GiveBack();
  }
}

// Runs one pass; true when the bundle file took the whole, cleanly ending, output.
bool RunPass(Pass& pass, ThreadWaiter& waiter) {
  if (!pass.queue.Ready()) return false;
  Thread decoder;
  Thread writer;
  if (!decoder.Start(Decode, &pass)) return false;
  if (!writer.Start(Write, &pass)) {
    pass.queue.Stop();
    return false;
  }
  waiter.WaitFor(writer);
  writer.Join();
  decoder.Join();
  return pass.queue.Complete() && !pass.bundleRefused;
}

// Decodes into the bundle file with the declared dictionary as the window, then once more with the
// whole output as the window when that fails and the window was smaller. False (the bundle file
// emptied, the extraction started over) when neither gives the whole output; `bundleRefused` tells
// whether the bundle file refused it.
bool DecodeWithWindows(const PackageHeader& header, PackageData& data, BundleOutput& bundle, BundleExtractor* extractor,
                       ThreadWaiter& waiter, DecodeProgress* progress, bool& bundleRefused) {
  const auto outputSize = static_cast<std::uint32_t>(header.uncompressedSize);
  std::uint32_t window = header.dictionarySize < outputSize ? header.dictionarySize : outputSize;
  for (;;) {
    Pass pass(header, data, bundle, extractor, progress, window);
    const bool decoded = RunPass(pass, waiter);
    bundleRefused = pass.bundleRefused;
    if (decoded) return true;
    if (extractor != nullptr) extractor->StartOver();
    bundle.Empty();
    if (bundleRefused || window == outputSize || !data.Rewind()) return false;
    window = outputSize;
  }
}

}  // namespace

int UnpackPackage(const PackageHeader& header, PackageData& data, BundleOutput& bundle, BundleExtractor* extractor,
                  ThreadWaiter& waiter, DecodeProgress* progress) {
  bool decoded = false;
  bool bundleRefused = false;
  if (header.uncompressedSize <= UINT32_MAX && header.properties < FIRST_UNDEFINED_PROPERTIES) {
    decoded = DecodeWithWindows(header, data, bundle, extractor, waiter, progress, bundleRefused);
    // The bundle file must be written as it would be on its own: without the entries beside it.
    const bool startOver = !decoded && bundleRefused && data.Rewind();
    if (startOver) decoded = DecodeWithWindows(header, data, bundle, nullptr, waiter, progress, bundleRefused);
  }
  data.Release();
  if (!decoded) return EXIT_BUNDLE_MAGIC;
  if (extractor == nullptr) return EXIT_OK;
  if (!extractor->StoppedBySystem() && !extractor->AtStart()) return extractor->Finish();
  // Extraction is done again on its own, from the complete bundle file.
  extractor->StartOver();
  if (!bundle.ReadFromStart()) return EXIT_ENTRY_CREATE;
  return ExtractFromSource(bundle, *extractor);
}
