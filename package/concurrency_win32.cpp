/*
 * Builds Lock, Condition and Thread on Win32 critical sections, condition variables and
 * CreateThread.
 */
#include "concurrency.h"

Lock::Lock() { InitializeCriticalSection(&section_); }
Lock::~Lock() { DeleteCriticalSection(&section_); }
void Lock::Acquire() { EnterCriticalSection(&section_); }
void Lock::Release() { LeaveCriticalSection(&section_); }

Condition::Condition() { InitializeConditionVariable(&variable_); }
// The critical section is left while sleeping and entered again before the call returns.
void Condition::Wait(Lock& lock) { SleepConditionVariableCS(&variable_, &lock.section_, INFINITE); }
void Condition::WakeAll() { WakeAllConditionVariable(&variable_); }

// CreateThread receives the Thread itself, so Entry unpacks run_ and context_. The Thread must
// outlive the run, which its destructor's Join provides.
DWORD WINAPI Thread::Entry(void* thread) {
  auto* self = static_cast<Thread*>(thread);
  self->run_(self->context_);
  return 0;
}

bool Thread::Start(void (*run)(void*), void* context) {
  run_ = run;
  context_ = context;
  handle_ = CreateThread(nullptr, 0, Entry, this, 0, nullptr);
  return handle_ != nullptr;
}

void Thread::Join() {
  if (handle_ == nullptr) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  // Cleared so that a second Join, such as the destructor's, does nothing.
  handle_ = nullptr;
}

unsigned ProcessorCount() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    // Each pass clears the lowest set bit, so the passes count the mask's bits: the mask 0b1011
    // takes three passes and gives 3.
    for (; process != 0; process &= process - 1) ++count;
  }
  return count > 0 ? count : 1;
}

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx needs dwLength set to the structure's size.
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}
