// The wait for the setup program's whole tree asks the job how many processes it holds: an answer
// that cannot be had is a failed wait (the tree may still run), never an empty job.
#include "process_tree.h"

#include <gtest/gtest.h>

namespace {

class JobAnswers : public SystemCalls {
 public:
  explicit JobAnswers(bool answersAtLast) : answersAtLast_(answersAtLast) {}
  // Answers "two processes" `busy` times, then "alone", or fails without `answersAtLast`.
  bool JobAccounting(HANDLE, JOBOBJECT_BASIC_ACCOUNTING_INFORMATION& accounting) const override {
    ++asked;
    if (busy > 0) {
      --busy;
      accounting.ActiveProcesses = 2;
      return true;
    }
    if (!answersAtLast_) return false;
    accounting.ActiveProcesses = 1;
    return true;
  }
  void Pause(DWORD) const override {}
  mutable int busy = 2;
  mutable int asked = 0;

 private:
  bool answersAtLast_;
};

TEST(ProcessTreeWaits, EndWhenTheLauncherIsAlone) {
  const JobAnswers answers(true);
  ProcessTree tree(answers);
  EXPECT_TRUE(tree.WaitUntilAlone());
  EXPECT_EQ(answers.asked, 3);
}

TEST(ProcessTreeWaits, FailWhenTheJobCannotBeAsked) {
  const JobAnswers answers(false);
  ProcessTree tree(answers);
  EXPECT_FALSE(tree.WaitUntilAlone());
  EXPECT_EQ(answers.asked, 3);
}

}  // namespace
