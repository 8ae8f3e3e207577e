#!/usr/bin/env bash
# Makes the Wine prefix of the Windows test runs, inside the build tree, once:
#  - the Z: drive (the whole Unix root) is removed; W: maps the x86_64 build tree and X: the i686
#    one, and nothing else, so a faulty removal under test cannot reach the host;
#  - it is made after Debian's wine32 is installed, so that it has the syswow64 folder that 32-bit
#    programs need (a prefix made without it is made again);
#  - the crash debugger points at nothing, so a crash ends a test instead of hanging it.
# A set-up that fails is started again from an empty prefix (up to three times); a last failure
# prints the set-up log, so a CI run says what went wrong. Prints the prefix's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix="$root/build/wineprefix"
declare -A areas=([w]="$root/build/mingw64" [x]="$root/build/mingw32")
log="$root/build/wineprefix-setup.log"
export WINEPREFIX="$prefix" WINEDEBUG=-all
wine="$root/tests/wine/wine-run.sh"
wineserver=/usr/lib/wine/wineserver

# Runs one set-up step, its output and exit code going to the log.
step() {
  echo "+ $*" >>"$log"
  "$@" >>"$log" 2>&1 </dev/null
  local code=$?
  [ "$code" -eq 0 ] || echo "  exit $code" >>"$log"
  return "$code"
}

make_prefix() {
  "$wineserver" -k >/dev/null 2>&1 || true  # a server left by a failed attempt
  "$wineserver" -w
  rm -rf "$prefix"
  mkdir -p "$prefix"
  step "$wine" wineboot --init || return 1
  step "$wineserver" -w || return 1
  step "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d '' /f || return 1
  step "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Auto /t REG_SZ /d 1 /f || return 1
  step "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f || return 1
  step "$wineserver" -w || return 1
  [ -d "$prefix/dosdevices" ] || { echo "no dosdevices folder in $prefix" >>"$log"; return 1; }
  rm -f "$prefix/dosdevices/z:"
  touch "$prefix/.project-ready"
}

# The prefix is usable when its set-up ended and, where 32-bit Wine is installed, it has syswow64.
prefix_ready() {
  [ -f "$prefix/.project-ready" ] || return 1
  [ ! -x /usr/lib/wine/wine ] || [ -d "$prefix/drive_c/windows/syswow64" ]
}

if ! prefix_ready; then
  : >"$log"
  for attempt in 1 2 3; do
    echo "attempt $attempt" >>"$log"
    make_prefix && break
    if [ "$attempt" -eq 3 ]; then
      echo "tests/wine/prefix.sh: the Wine prefix could not be made; its set-up log:" >&2
      tail -n 60 "$log" >&2
      exit 1
    fi
    echo "tests/wine/prefix.sh: making the Wine prefix failed (attempt $attempt), trying again" >&2
  done
fi
for drive in "${!areas[@]}"; do
  mkdir -p "${areas[$drive]}"
  ln -sfn "${areas[$drive]}" "$prefix/dosdevices/$drive:"
done
echo "$prefix"
