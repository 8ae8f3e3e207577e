#!/usr/bin/env bash
# Sourced by the scripts that run Windows programs: makes the prefix, gives Wine a virtual screen,
# keeps one wineserver up for the whole run, starts the prefix's background services before any
# test (they would otherwise hold the pipes of the first Wine program open; the desktop among them
# must find the screen, or no window can be made), and stops it all on exit.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX
WINEPREFIX=$("$root/tests/wine/prefix.sh")
export WINEDEBUG=-all

# A screen number no other X server holds (its lock file would name it).
screen_number=$(( 90 + RANDOM % 100 ))
while [ -e "/tmp/.X$screen_number-lock" ]; do screen_number=$(( screen_number + 1 )); done
Xvfb ":$screen_number" -screen 0 1024x768x24 -nolisten tcp >"$root/build/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$screen_number"
# Window tests fail without a screen: wait until the server answers, and say so if it never does.
screen_up=no
for _ in $(seq 100); do
  if xdpyinfo >/dev/null 2>&1; then screen_up=yes; break; fi
  sleep 0.1
done
if [ "$screen_up" = no ]; then
  echo "scripts/wine-session.sh: Xvfb on $DISPLAY did not answer; its log:" >&2
  cat "$root/build/xvfb.log" >&2
  kill "$xvfb_pid" 2>/dev/null || true
  false
fi

# The services (the desktop among them) start with the screen already there.
/usr/lib/wine/wineserver -p 2>/dev/null || true  # already running: keep it
"$root/tests/wine/wine-run.sh" wineboot >"$root/build/wineboot-services.log" 2>&1 </dev/null || true
# Wine closes the desktop, and its explorer.exe quits, a second after the last program using it
# ends; the next program then starts another explorer.exe, which holds that program's output pipes
# (and CTest waiting on them) until it quits in turn. A program that stays on the desktop for the
# whole session keeps the first explorer.exe, whose output goes to the log above. (Built with the
# Windows suites; before they are built there is nothing to keep.)
for keeper in "$root"/build/mingw64/bin/wine_desktop_keeper.exe "$root"/build/mingw32/bin/wine_desktop_keeper.exe; do
  if [ -f "$keeper" ]; then
    "$root/tests/wine/wine-run.sh" "$keeper" >"$root/build/wine-desktop-keeper.log" 2>&1 </dev/null &
    break
  fi
done

stop_wine_session() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap stop_wine_session EXIT
