/*
 * Passes chunks between two threads under one lock and one condition. The counters only grow,
 * chunk number n lives in slot n % CHUNKS, and handed_ - givenBack_ counts the chunks in use.
 * Every change wakes all waiters, so each side tests its own condition again.
 */
#include "chunk_queue.h"

#include <cstdlib>

ChunkQueue::ChunkQueue() : memory_(static_cast<std::uint8_t*>(std::malloc(CHUNKS * CHUNK_SIZE))) {}

ChunkQueue::~ChunkQueue() { std::free(memory_); }

std::uint8_t* ChunkQueue::FreeChunk() {
  Locked locked(lock_);
  while (!stopped_ && handed_ - givenBack_ == CHUNKS) changed_.Wait(lock_);
  return stopped_ ? nullptr : Slot(handed_);
}

void ChunkQueue::Hand(std::size_t count) {
  Locked locked(lock_);
  counts_[handed_ % CHUNKS] = count;
  ++handed_;
  changed_.WakeAll();
}

void ChunkQueue::Close(bool complete) {
  Locked locked(lock_);
  closed_ = true;
  complete_ = complete;
  changed_.WakeAll();
}

bool ChunkQueue::Take(const std::uint8_t*& bytes, std::size_t& count) {
  Locked locked(lock_);
  while (taken_ == handed_ && !closed_) changed_.Wait(lock_);
  // Chunks handed before Close are still delivered; this gives false only when none is left.
  if (taken_ == handed_) return false;
  bytes = Slot(taken_);
  count = counts_[taken_ % CHUNKS];
  ++taken_;
  return true;
}

void ChunkQueue::GiveBack() {
  Locked locked(lock_);
  ++givenBack_;
  changed_.WakeAll();
}

void ChunkQueue::Stop() {
  Locked locked(lock_);
  stopped_ = true;
  changed_.WakeAll();
}

bool ChunkQueue::Complete() {
  Locked locked(lock_);
  return closed_ && complete_;
}
