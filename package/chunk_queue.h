#pragma once

#include <cstddef>
#include <cstdint>

#include "concurrency.h"

// The bounded queue between the decoder's thread and the writer's: the decoder fills free chunks
// and hands them over in order, the writer takes them in that order and gives them back when it is
// done with them. Its memory, CHUNKS chunks of CHUNK_SIZE bytes, is taken once, at the start.
class ChunkQueue {
 public:
  static constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
  static constexpr std::size_t CHUNKS = 4;

  ChunkQueue();
  ~ChunkQueue();
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  // Whether the chunks' memory was there to take.
  bool Ready() const { return memory_ != nullptr; }

  // The decoder's side. FreeChunk waits for a chunk that the writer has given back, and gives
  // nullptr once the writer has stopped the queue. Hand passes that chunk on with `count` bytes in
  // it. Close says that no chunk follows, and whether the decode gave everything.
  std::uint8_t* FreeChunk();
  void Hand(std::size_t count);
  void Close(bool complete);

  // The writer's side. Take waits for the next chunk; false once the decoder has closed the queue
  // and every chunk has been taken. GiveBack returns the chunk taken last. Stop ends the queue
  // early: the decoder's next FreeChunk gives nullptr.
  bool Take(const std::uint8_t*& bytes, std::size_t& count);
  void GiveBack();
  void Stop();

  // After the decoder closed the queue: whether the decode gave everything.
  bool Complete();

 private:
  std::uint8_t* Slot(std::size_t number) const { return memory_ + (number % CHUNKS) * CHUNK_SIZE; }

  Lock lock_;
  Condition changed_;
  std::uint8_t* memory_;
  std::size_t counts_[CHUNKS] = {};
  std::size_t handed_ = 0;    // chunks handed over by the decoder
  std::size_t taken_ = 0;     // chunks taken by the writer
  std::size_t givenBack_ = 0; // chunks the writer is done with
  bool closed_ = false;
  bool complete_ = false;
  bool stopped_ = false;
};
