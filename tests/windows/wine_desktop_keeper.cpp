// Keeps the Wine session's desktop in use while the Windows suites run (scripts/wine-session.sh
// starts it and ends it with the session). Wine closes a desktop, and its explorer.exe quits, about
// a second after the last program using it ends; the next program that needs a desktop starts a
// new explorer.exe, which inherits that program's standard output and error. CTest then waits on
// those pipes until that explorer.exe quits too, long after the test itself ended, and under load
// past the test's timeout. With this one thread on the desktop for the whole session, the
// explorer.exe the session started first (its output in a log) stays.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  GetDesktopWindow();  // takes this thread onto the desktop
  Sleep(INFINITE);
  return 0;
}
