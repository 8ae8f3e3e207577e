/*
 * Builds Lock, Condition and Thread on the C++ library's mutex, condition_variable_any and thread,
 * for systems other than Windows.
 */
#include "concurrency.h"

#include <system_error>

#include <unistd.h>

Lock::Lock() = default;
Lock::~Lock() = default;
void Lock::Acquire() { mutex_.lock(); }
void Lock::Release() { mutex_.unlock(); }

Condition::Condition() = default;
// Waits on the mutex that the caller's Locked already holds; the mutex is released while waiting
// and held again on return.
void Condition::Wait(Lock& lock) { variable_.wait(lock.mutex_); }
void Condition::WakeAll() { variable_.notify_all(); }

bool Thread::Start(void (*run)(void*), void* context) {
  run_ = run;
  context_ = context;
  try {
    thread_ = std::thread(run, context);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::Join() {
  if (thread_.joinable()) thread_.join();
}

unsigned ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when it cannot tell.
  return count > 0 ? count : 1;
}

std::uint64_t AvailableMemory() {
  // sysconf gives -1 when it cannot tell, which yields 0. For example, 262144 pages of 4096 bytes
  // make 1 GiB.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}
