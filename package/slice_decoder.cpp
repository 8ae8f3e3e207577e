#include "slice_decoder.h"

#include <cstdlib>
#include <cstring>

#include "large_block.h"

namespace {

constexpr std::uint64_t MEMORY_BUDGET_32_BIT = std::uint64_t{768} << 20;
constexpr std::uint64_t MEMORY_BUDGET_64_BIT = std::uint64_t{8} << 30;
constexpr std::uint32_t HAND_OVER_PIECE = std::uint32_t{1} << 20;
// One thread per slot at most; 64 covers the largest machines people install on.
constexpr unsigned MAX_SLOTS = 64;

// One slice's LZMA data, read from where the index puts them.
class SliceReader : public ByteSource {
 public:
  SliceReader(PackageBytes& bytes, std::uint64_t from, std::uint64_t to) : bytes_(bytes), at_(from), to_(to) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::uint64_t left = to_ > at_ ? to_ - at_ : 0;
    const std::size_t wanted = capacity < left ? capacity : static_cast<std::size_t>(left);
    const std::size_t got = wanted == 0 ? 0 : bytes_.ReadAt(at_, buffer, wanted);
    at_ += got;
    return got;
  }

 private:
  PackageBytes& bytes_;
  std::uint64_t at_;
  std::uint64_t to_;
};

// Slice `k` with `decoder`, which keeps its window from one slice to the next of the same size.
DecodeResult DecodeSliceWith(LzmaDecoder& decoder, const SliceIndex& index, PackageBytes& bytes, std::uint32_t k,
                             ByteSink& sink) {
  SliceReader reader(bytes, index.start[k], index.start[k + 1]);
  const std::uint32_t size = index.DecodedSize(k);
  return decoder.Decode(SplitProperties(index.properties), size, reader, size, sink);
}

bool Decoded(const DecodeResult& result) { return result.outcome == DecodeOutcome::Complete; }

DecodeResult OneAfterAnother(const SliceIndex& index, PackageBytes& bytes, ByteSink& output) {
  LzmaDecoder decoder;
  for (std::uint32_t k = 0; k < index.sliceCount; ++k) {
    if (!Decoded(DecodeSliceWith(decoder, index, bytes, k, output))) return {};
  }
  return DecodeResult{DecodeOutcome::Complete, index.totalSize};
}

// Given back: the thread that took the slice could not have its decoder's window.
enum class SlotState { Free, Decoding, Done, Failed, GivenBack };

// A slice decoded ahead of its turn, held until it has been handed on.
struct Slot {
  std::uint8_t* buffer = nullptr;
  std::uint32_t slice = 0;
  std::uint32_t published = 0;  // bytes of the slice in `buffer` so far
  SlotState state = SlotState::Free;
};

struct SideBySide {
  const SliceIndex& index;
  PackageBytes& bytes;
  WindowGate* windows = nullptr;
  Slot slots[MAX_SLOTS];
  unsigned slotCount = 0;
  Lock lock;
  Condition changed;
  std::uint32_t nextToDecode = 0;
  unsigned working = 0;  // threads that may still take a slice
  bool stopped = false;

  SideBySide(const SliceIndex& i, PackageBytes& b) : index(i), bytes(b) {}
  ~SideBySide() {
    for (unsigned s = 0; s < slotCount; ++s) std::free(slots[s].buffer);
  }
  SideBySide(const SideBySide&) = delete;
  SideBySide& operator=(const SideBySide&) = delete;

  // Takes the memory for up to `wanted` slots; how many it got.
  unsigned TakeSlots(unsigned wanted) {
    for (; slotCount < wanted; ++slotCount) {
      const std::size_t size = index.sliceSize;
      slots[slotCount].buffer = static_cast<std::uint8_t*>(std::malloc(size));
      if (slots[slotCount].buffer == nullptr) break;
      PreferHugePages(slots[slotCount].buffer, size);
    }
    return slotCount;
  }

  void Stop() {
    Locked locked(lock);
    stopped = true;
    changed.WakeAll();
  }
};

// A decoder's output into its slot, told to the caller a chunk at a time.
class SlotSink : public ByteSink {
 public:
  SlotSink(SideBySide& work, Slot& slot) : work_(work), slot_(slot) {}
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    // DecodeLzma never gives more than the slice's size, which the slot holds.
    std::memcpy(slot_.buffer + written_, bytes, count);
    written_ += static_cast<std::uint32_t>(count);
    Locked locked(work_.lock);
    slot_.published = written_;
    work_.changed.WakeAll();
    return !work_.stopped;
  }

 private:
  SideBySide& work_;
  Slot& slot_;
  std::uint32_t written_ = 0;
};

// A decoder thread: takes the next slice whose slot is free, until none is left or the work stops.
void DecodeAhead(void* context) {
  auto& work = *static_cast<SideBySide*>(context);
  LzmaDecoder decoder;
  const bool windowGranted = work.windows == nullptr || work.windows->Grant();
  for (;;) {
    Slot* slot = nullptr;
    std::uint32_t k = 0;
    {
      Locked locked(work.lock);
      for (;;) {
        if (work.stopped || work.nextToDecode == work.index.sliceCount) {
          --work.working;
          work.changed.WakeAll();
          return;
        }
        slot = &work.slots[work.nextToDecode % work.slotCount];
        if (slot->state == SlotState::Free) break;
        work.changed.Wait(work.lock);
      }
      k = work.nextToDecode++;
      slot->slice = k;
      slot->published = 0;
      slot->state = SlotState::Decoding;
    }
    SlotSink sink(work, *slot);
    DecodeResult result;
    result.noMemory = !windowGranted;
    if (windowGranted) result = DecodeSliceWith(decoder, work.index, work.bytes, k, sink);
    Locked locked(work.lock);
    work.changed.WakeAll();
    if (result.noMemory) {
      slot->state = SlotState::GivenBack;
      --work.working;
      return;
    }
    slot->state = Decoded(result) ? SlotState::Done : SlotState::Failed;
  }
}

// Decodes slice `k` on the caller's thread straight into `output`, its slot freed afterwards.
bool DecodeItself(SideBySide& work, Slot& slot, std::uint32_t k, ByteSink& output) {
  const bool decoded = DecodeSlice(work.index, work.bytes, k, output);
  Locked locked(work.lock);
  slot.state = SlotState::Free;
  work.changed.WakeAll();
  return decoded;
}

// Hands slice `k` on from its slot as its bytes come; false when it failed or `output` refused it.
// A slice given back, or not taken while no thread is left to take it, is decoded here.
bool HandOn(SideBySide& work, std::uint32_t k, ByteSink& output) {
  Slot& slot = work.slots[k % work.slotCount];
  std::uint32_t handed = 0;
  for (;;) {
    std::uint32_t ready = 0;
    SlotState state = SlotState::Free;
    {
      Locked locked(work.lock);
      while ((slot.state == SlotState::Free && work.working > 0) ||
             (slot.state == SlotState::Decoding && slot.published == handed))
        work.changed.Wait(work.lock);
      if (slot.state == SlotState::Free) work.nextToDecode = k + 1;
      ready = slot.published;
      state = slot.state;
    }
    if (state == SlotState::Free || state == SlotState::GivenBack) return DecodeItself(work, slot, k, output);
    while (handed < ready) {
      const std::uint32_t piece = ready - handed < HAND_OVER_PIECE ? ready - handed : HAND_OVER_PIECE;
      if (!output.Write(slot.buffer + handed, piece)) return false;
      handed += piece;
    }
    if (state == SlotState::Failed) return false;
    if (state == SlotState::Done && handed == ready) break;
  }
  Locked locked(work.lock);
  slot.state = SlotState::Free;
  work.changed.WakeAll();
  return true;
}

}  // namespace

bool DecodeSlice(const SliceIndex& index, PackageBytes& bytes, std::uint32_t k, ByteSink& sink) {
  LzmaDecoder decoder;
  return Decoded(DecodeSliceWith(decoder, index, bytes, k, sink));
}

SliceDecoding MachineSliceDecoding() {
  SliceDecoding decoding;
  decoding.threads = ProcessorCount();
  decoding.memoryBudget = sizeof(void*) == 4 ? MEMORY_BUDGET_32_BIT : MEMORY_BUDGET_64_BIT;
  const std::uint64_t available = AvailableMemory();
  if (available != 0 && available / 2 < decoding.memoryBudget) decoding.memoryBudget = available / 2;
  return decoding;
}

SliceSpread SpreadSlices(const SliceIndex& index, const SliceDecoding& decoding) {
  if (decoding.threads < 2) return {};
  std::uint64_t slots = decoding.memoryBudget / SliceSlotCost(index.sliceSize);
  if (slots > std::uint64_t{decoding.threads} + 1) slots = std::uint64_t{decoding.threads} + 1;
  if (slots > index.sliceCount) slots = index.sliceCount;
  if (slots > MAX_SLOTS) slots = MAX_SLOTS;
  if (slots < 2) return {};
  SliceSpread spread;
  spread.slots = static_cast<unsigned>(slots);
  spread.threads = decoding.threads < spread.slots ? decoding.threads : spread.slots;
  return spread;
}

DecodeResult DecodeSlices(const SliceIndex& index, PackageBytes& bytes, ByteSink& output, const SliceDecoding& decoding) {
  struct : ThreadStarter {} system;
  ThreadStarter& starter = decoding.starter != nullptr ? *decoding.starter : system;
  const SliceSpread spread = SpreadSlices(index, decoding);
  if (spread.slots < 2) return OneAfterAnother(index, bytes, output);
  SideBySide work(index, bytes);
  if (work.TakeSlots(spread.slots) < 2) return OneAfterAnother(index, bytes, output);
  work.windows = decoding.windows;
  Thread decoders[MAX_SLOTS];
  unsigned started = 0;
  const unsigned wanted = spread.threads < work.slotCount ? spread.threads : work.slotCount;
  // Counted before they start, so that none ends before it is counted.
  work.working = wanted;
  for (unsigned t = 0; t < wanted; ++t) started += starter.Start(decoders[started], DecodeAhead, &work) ? 1 : 0;
  if (started == 0) return OneAfterAnother(index, bytes, output);
  {
    Locked locked(work.lock);
    work.working -= wanted - started;
  }
  bool complete = true;
  for (std::uint32_t k = 0; k < index.sliceCount && complete; ++k) complete = HandOn(work, k, output);
  work.Stop();
  for (unsigned t = 0; t < started; ++t) decoders[t].Join();
  return complete ? DecodeResult{DecodeOutcome::Complete, index.totalSize} : DecodeResult{};
}
