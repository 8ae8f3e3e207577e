#pragma once

#include <windows.h>

// Waiting while the thread's windows stay responsive: whatever the launcher's thread waits for (a
// pause of the fade, the unpacking, the setup program), it answers the messages sent or posted to
// its windows meanwhile. A thread that does not would show its window as "Not Responding" and hold
// up every program that sends a message to all windows (a setting change, say) until it is done.

// Waits until `object` is signalled, answering messages meanwhile; with a null `object`, waits
// `milliseconds` (INFINITE: never returns). Returns true when the object was signalled, false when
// the time ran out or the wait failed.
bool WaitAnsweringMessages(HANDLE object, DWORD milliseconds);

// Waits `milliseconds`, answering messages meanwhile: the fade's pause.
void PauseAnsweringMessages(DWORD milliseconds);

// Answers the messages waiting now, without waiting for more: for work that must run on the
// window's own thread, between its pieces.
void AnswerWaitingMessages();
