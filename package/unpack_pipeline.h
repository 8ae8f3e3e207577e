#pragma once

#include <cstdint>

#include "bundle_extractor.h"
#include "concurrency.h"
#include "lzma_decoder.h"
#include "package_header.h"
#include "slice_decoder.h"
#include "zstd_decoder.h"

// The package's LZMA data, after its 13-byte header, which can be read again from their start, and
// its bytes from any place, by several threads at once (a sliced package's slices).
class PackageData : public ByteSource, public PackageBytes {
 public:
  // Goes back to the first byte of the data; false when it cannot.
  virtual bool Rewind() = 0;
  // The package has been decoded (or could not be) and is not read again: the launcher deletes
  // its package file here.
  virtual void Release() = 0;

 protected:
  ~PackageData() = default;
};

// The bundle file: unpacking writes it, and reads it back only when it has to extract it on its own.
class BundleOutput : public ByteSink, public ByteSource {
 public:
  // Empties the file and writes from its start again; false when it cannot.
  virtual bool Empty() = 0;
  // Reads from the file's start from now on; false when it cannot.
  virtual bool ReadFromStart() = 0;

 protected:
  ~BundleOutput() = default;
};

// How the pipeline's work runs beside the caller, and how the caller waits for it: the launcher
// answers its window's messages meanwhile.
class ThreadWaiter : public ThreadStarter {
 public:
  // Waits until `thread` has ended.
  virtual void WaitFor(Thread& thread) = 0;
  // Called between pieces of work that run on the caller's own thread, where no thread could be had.
  virtual void Meanwhile() {}

 protected:
  ~ThreadWaiter() = default;
};

// Waits for a thread of the pipeline plainly, by joining it.
class JoiningWaiter : public ThreadWaiter {
 public:
  void WaitFor(Thread& thread) override { thread.Join(); }
};

// Work run beside the caller. `between` is null on a thread of its own; where no thread could be
// had, the work runs on the caller's thread and `between` is the caller's waiter, whose Meanwhile
// the work calls between its pieces, so that the caller's window still answers its messages.
using BesideWork = void (*)(void* context, ThreadWaiter* between);

// Runs `run(context, nullptr)` on a thread beside the caller, who waits through `waiter`;
// `run(context, &waiter)` on the caller's own thread where no thread can be had.
void RunBeside(ThreadWaiter& waiter, BesideWork run, void* context);

// Hears how many of the declared bytes have been decoded and written so far (qpack's progress bar).
class DecodeProgress {
 public:
  virtual void Report(std::uint64_t decoded, std::uint64_t declared) = 0;

 protected:
  ~DecodeProgress() = default;
};

// What a reader decodes beyond plain packages: a package of a kind it lacks ends as a damaged one,
// as a reader of plain packages alone ends with it.
struct PackageReaders {
  const SliceDecoding* slices = nullptr;  // sliced packages, spread as it says (DecodeSlices)
  FrameDecoder zstd = nullptr;            // Zstandard packages (DecodeZstd)
};

// Unpacks a package: decodes its LZMA data on one thread and hands the bundle archive, a chunk of
// 1 MiB at a time through a queue of four, to a second thread, which writes each chunk to the
// bundle file and feeds it to `extractor` (when given), so that the decoding, the writing and the
// extraction overlap and the bundle file is not read back. The calling thread waits through
// `waiter`.
//
// Returns EXIT_OK, EXIT_BUNDLE_MAGIC when the package cannot be decoded (the bundle file is then
// empty), or the code extraction stopped with; with no extractor, EXIT_OK when the bundle file holds
// the whole bundle archive. Every outcome, and what each leaves, is the one unpacking step by step
// gives (decode the whole package into the bundle file, release the package, then extract the
// bundle file):
//  - a package that cannot be decoded in full, ending cleanly at the declared size (DecodeLzma),
//    leaves the bundle file empty, and the entries extracted meanwhile are removed;
//  - a bundle file that cannot be written (a full disk, which the entries written meanwhile may have
//    filled) makes unpacking start over step by step: the entries are removed, the bundle file is
//    written again on its own, the package released, and the bundle file extracted;
//  - an entry file that the system refuses (made, written or closed) has its extraction done again
//    step by step, from the complete bundle file, after the package is released;
//  - a fault in the archive itself ends extraction as it would have ended, the bundle file still
//    written in full.
// A sliced package (IsSlicedPackage) is unpacked only where `readers.slices` is given, its slices decoded
// side by side as it allows (DecodeSlices), and then one thread writes each slice to the bundle file
// and feeds it to `extractor` straight from the slot it was decoded into, in place of the queue;
// without it, or with an index ReadSliceIndex refuses, it
// ends as a package that cannot be decoded, as a reader of plain streams alone ends with it. A
// Zstandard package (IsZstdPackage) is unpacked only where `readers.zstd` is given, its frame
// decoded in place of the LZMA data, through the same queue, with the same outcomes.
//
// The declared dictionary is the decoder's window; data that reach further back than declared are
// decoded once more with the whole output as the window (only then: damage the whole window could
// not mend is decoded once).
//
// Where no thread or no queue can be had, the same steps run on the caller's thread, which then hears
// `waiter.Meanwhile()` between chunks, with the same outcomes. The package's release and an
// extraction done again on its own also run beside the caller, who waits through `waiter`.
//
// Memory: the decoder's window and model, the queue's 4 MiB and a few buffers, whatever the sizes;
// for a sliced package, what DecodeSlices takes in place of the decoder's (and, side by side, of
// the queue's).
int UnpackPackage(const PackageHeader& header, PackageData& data, BundleOutput& bundle, BundleExtractor* extractor,
                  ThreadWaiter& waiter, DecodeProgress* progress = nullptr, const PackageReaders& readers = {});
