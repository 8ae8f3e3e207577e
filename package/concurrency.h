#pragma once

#include <cstdint>

// The little of threads that the unpacking pipeline needs: on Windows from the system itself (the
// launcher links no thread library), elsewhere from the C++ library.
#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Acquire();
  void Release();

 private:
  friend class Condition;
#ifdef _WIN32
  CRITICAL_SECTION section_;
#else
  std::mutex mutex_;
#endif
};

// Held for the scope it is made in.
class Locked {
 public:
  explicit Locked(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~Locked() { lock_.Release(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Lock& lock_;
};

class Condition {
 public:
  Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // Waits, with `lock` held by the caller, until woken (or woken spuriously: callers test again).
  void Wait(Lock& lock);
  void WakeAll();

 private:
#ifdef _WIN32
  CONDITION_VARIABLE variable_;
#else
  std::condition_variable_any variable_;
#endif
};

// A thread that runs one function; joined when it goes out of scope if not before.
class Thread {
 public:
  Thread() = default;
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `run(context)`; false when no thread can be made.
  bool Start(void (*run)(void*), void* context);
  // Waits for the thread to end; nothing when it was never started or has been joined.
  void Join();
#ifdef _WIN32
  // The thread's handle, for waiting on it among other things (the launcher's messages).
  HANDLE Handle() const { return handle_; }
#endif

 private:
  void (*run_)(void*) = nullptr;
  void* context_ = nullptr;
#ifdef _WIN32
  static DWORD WINAPI Entry(void* thread);
  HANDLE handle_ = nullptr;
#else
  std::thread thread_;
#endif
};

// Starts the threads of a piece of work; a test starts some of them, or none.
class ThreadStarter {
 public:
  // Starts `run(context)` on `thread`; false when no thread can be had.
  virtual bool Start(Thread& thread, void (*run)(void*), void* context) { return thread.Start(run, context); }

 protected:
  ~ThreadStarter() = default;
};

// The processors this process may run on; at least 1.
unsigned ProcessorCount();

// The physical memory free now, in bytes; 0 when the system does not tell.
std::uint64_t AvailableMemory();
