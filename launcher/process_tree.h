#pragma once

#include <windows.h>

#include "held_handle.h"
#include "system_calls.h"

// The setup program with every process it starts: a job object that the launcher joins before the
// launch, so that the setup program and its children, grandchildren and so on belong to it from
// their first instruction (a process the shell hands back is already running, and could start a
// child before it could be put into a job). The wait then lasts until the launcher is the job's
// only process.
//
// Beyond it: a process that asks to break away from its job (allowed, so that such a start does
// not fail), and whatever another program starts on the setup program's behalf, such as an elevated
// copy through the consent prompt, an installer service or a COM server.
class ProcessTree {
 public:
  explicit ProcessTree(const SystemCalls& system) : system_(system) {}
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  // Makes the job, with a completion port for its news, and joins it. False when the system
  // refuses any of it (an older Windows, whose jobs do not nest, for a launcher already in a job):
  // the run then waits for the setup program alone.
  bool Join();
  // Waits until every other process of the job has ended, answering the thread's messages. False
  // when the job could not be asked how many processes it holds: the setup program's tree may
  // still run, and the wait has failed.
  bool WaitUntilAlone();

 private:
  // Whether the wait is over: the launcher is the job's only process left, or the job could not be
  // asked (`unanswered_` then set).
  bool Done();
  // Waits on the completion port, on a thread of its own, until Done().
  static void Watch(void* tree);

  const SystemCalls& system_;
  bool unanswered_ = false;
  HeldHandle job_;
  HeldHandle port_;
};
