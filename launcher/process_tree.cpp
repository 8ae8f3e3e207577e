#include "process_tree.h"

#include "concurrency.h"
#include "message_pump.h"

namespace {

// The completion port's messages are news, not a promise: the system may drop one. The count is
// looked at again at least this often, so a dropped exit delays the end of the wait by no more.
constexpr DWORD LONGEST_SILENCE_MS = 1000;
// How often the count is looked at when no thread can watch the completion port.
constexpr DWORD NO_WATCHER_PAUSE_MS = 100;

}  // namespace

bool ProcessTree::Join() {
  job_.Reset(CreateJobObjectA(nullptr, nullptr));
  if (job_.Get() == nullptr) return false;
  port_.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (port_.Get() == nullptr) return false;
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT news{job_.Get(), port_.Get()};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  return SetInformationJobObject(job_.Get(), JobObjectAssociateCompletionPortInformation, &news, sizeof news) &&
         SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
         AssignProcessToJobObject(job_.Get(), GetCurrentProcess());
}

bool ProcessTree::Done() {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!system_.JobAccounting(job_.Get(), accounting)) unanswered_ = true;
  return unanswered_ || accounting.ActiveProcesses <= 1;
}

void ProcessTree::Watch(void* tree) {
  auto* self = static_cast<ProcessTree*>(tree);
  while (!self->Done()) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    GetQueuedCompletionStatus(self->port_.Get(), &message, &key, &detail, LONGEST_SILENCE_MS);
  }
}

bool ProcessTree::WaitUntilAlone() {
  Thread watcher;
  if (watcher.Start(Watch, this)) {
    // Should this wait fail, the watcher is joined all the same when it goes.
    WaitAnsweringMessages(watcher.Handle(), INFINITE);
  } else {
    // Without a thread of its own the count is looked at between pauses that answer the window's
    // messages, the completion port's news left unread.
    while (!Done()) system_.Pause(NO_WATCHER_PAUSE_MS);
  }
  return !unanswered_;
}
