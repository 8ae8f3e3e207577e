#include "concurrency.h"

#include <system_error>

Lock::Lock() = default;
Lock::~Lock() = default;
void Lock::Acquire() { mutex_.lock(); }
void Lock::Release() { mutex_.unlock(); }

Condition::Condition() = default;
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
