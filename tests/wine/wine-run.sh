#!/usr/bin/env bash
# Runs one program under wine64 in the project's prefix: CTest's emulator for the Windows build,
# and the one way the project's scripts start Wine.
# Address-space randomisation is turned off for Wine (setarch -R; its children inherit that). The
# wine64 loader sits at a fixed address with its heap at a random distance above it, and about one
# start in 3,000 that heap covers the address Wine needs for its shared user data: the process then
# ends at once with exit 1 ("failed to map the shared user data"), failing whatever test it was.
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}" WINEDEBUG=-all
exec setarch "$(uname -m)" -R /usr/lib/wine/wine64 "$@"
