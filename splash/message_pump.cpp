/*
 * Waits for a handle or a span of time while dispatching the thread's window messages:
 * WaitAnsweringMessages loops MsgWaitForMultipleObjects and drains the queue each time input
 * arrives; the pause is that wait with no handle.
 */
#include "message_pump.h"

// Dispatches every message waiting in the thread's queue (sent messages are answered by the peek).
void AnswerWaitingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

bool WaitAnsweringMessages(HANDLE object, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      // Unsigned subtraction stays correct when the tick count wraps.
      const DWORD passed = GetTickCount() - start;
      if (passed >= milliseconds) return false;
      left = milliseconds - passed;
    }
    const DWORD count = object != nullptr ? 1 : 0;
    const DWORD woke = MsgWaitForMultipleObjects(count, &object, FALSE, left, QS_ALLINPUT);
    if (count == 1 && woke == WAIT_OBJECT_0) return true;
    // With no handle, count is 0, so WAIT_OBJECT_0 itself means input is waiting.
    if (woke == WAIT_OBJECT_0 + count) {
      AnswerWaitingMessages();
    } else if (woke != WAIT_TIMEOUT) {
      return false;
    }
  }
}

void PauseAnsweringMessages(DWORD milliseconds) { WaitAnsweringMessages(nullptr, milliseconds); }
