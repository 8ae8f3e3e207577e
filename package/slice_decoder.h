#pragma once

#include <cstdint>

#include "concurrency.h"
#include "lzma_decoder.h"
#include "sliced_package.h"

// How far a sliced package may spread: the most decoders side by side, the memory they may take
// together, and what starts their threads (a test refuses some; null: the system, as always).
// Asked by each thread that decodes slices ahead before its decoder takes its window: false stands
// for a window the system refused (tests refuse some; the launcher asks nothing).
class WindowGate {
 public:
  virtual bool Grant() = 0;

 protected:
  ~WindowGate() = default;
};

struct SliceDecoding {
  unsigned threads = 1;
  std::uint64_t memoryBudget = 0;
  ThreadStarter* starter = nullptr;
  WindowGate* windows = nullptr;
};

// What each slice decoded ahead of its turn costs: the slice held whole until it is handed on, the
// decoder's window of the same size, and the decoder's model and chunk buffers.
constexpr std::uint64_t SLICE_DECODER_OVERHEAD = std::uint64_t{2} << 20;
inline std::uint64_t SliceSlotCost(std::uint32_t sliceSize) { return 2 * std::uint64_t{sliceSize} + SLICE_DECODER_OVERHEAD; }

// This machine's: a decoder for each processor the process may use, within half the physical memory
// free now and at most 768 MiB in a 32-bit process (whose 2 GiB of address space also hold the
// image, the pipeline and the system's DLLs) or 8 GiB in a 64-bit one.
SliceDecoding MachineSliceDecoding();

// How a sliced package spreads: the slots its slices are decoded into ahead of their turn, and the
// threads that decode them. A slot for each thread and one more, so that a thread that has finished
// its slice goes on with the next while the slice before is still being handed on; as many as the
// budget holds and no more than there are slices (at most 64); a thread for each slot, up to the
// threads given. One slot and one thread: one after another, on the caller's thread (also with a
// single thread given).
struct SliceSpread {
  unsigned slots = 1;
  unsigned threads = 1;
};
SliceSpread SpreadSlices(const SliceIndex& index, const SliceDecoding& decoding);

// Decodes slice `k` alone into `sink`; true when it gave exactly its size and ended cleanly there
// (DecodeLzma, with the slice's whole output as its window).
bool DecodeSlice(const SliceIndex& index, PackageBytes& bytes, std::uint32_t k, ByteSink& sink);

// Decodes a sliced package's slices and hands the bundle archive to `output` in order, a piece of at
// most 1 MiB at a time, as DecodeLzma does for a plain stream: Complete when every slice gave
// exactly its size and ended cleanly there (DecodeLzma, with the slice's whole output as its window),
// Failed at the first slice in order that did not, or when `output` refused a piece. The bytes
// handed on before a failure count as nothing, as DecodeLzma's do.
//
// Side by side (SpreadSlices above 1), each thread started (through `decoding.starter`) decodes the
// next slice into the next slot, and the caller hands each slot's bytes on as they come, the slices
// in order; a slot is decoded into again once its slice has been handed on. Threads that cannot be
// started leave the work to those that could; with none, or no memory for two slots, the slices are
// decoded one after another on the caller's thread, straight into `output`. A thread whose decoder
// cannot have its window gives its slice back and leaves: the caller decodes that slice itself,
// and, once no thread is left, every slice not yet taken, one after another.
//
// Memory: SliceSlotCost for each slot side by side; one decoder's window one after another.
DecodeResult DecodeSlices(const SliceIndex& index, PackageBytes& bytes, ByteSink& output, const SliceDecoding& decoding);
