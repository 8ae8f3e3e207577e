#include "process_tree.h"

#include "concurrency.h"
#include "message_pump.h"

namespace {

// The completion port's messages are news, not a promise: the system may drop one. The count is
// looked at again at least this often, so a dropped exit delays the end of the wait by no more.
constexpr DWORD LONGEST_SILENCE_MS = 1000;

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

bool ProcessTree::Alone() const {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  // A job that cannot be asked has nothing more to wait for.
  if (!QueryInformationJobObject(job_.Get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                 nullptr))
    return true;
  return accounting.ActiveProcesses <= 1;
}

void ProcessTree::Watch(void* tree) {
  const auto* self = static_cast<const ProcessTree*>(tree);
  while (!self->Alone()) {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    GetQueuedCompletionStatus(self->port_.Get(), &message, &key, &detail, LONGEST_SILENCE_MS);
  }
}

void ProcessTree::WaitUntilAlone() {
  Thread watcher;
  if (!watcher.Start(Watch, this)) {
    Watch(this);
    return;
  }
  // Should this wait fail, the watcher is joined all the same when it goes.
  WaitAnsweringMessages(watcher.Handle(), INFINITE);
}
