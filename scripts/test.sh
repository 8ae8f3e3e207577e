#!/usr/bin/env bash
# Runs every test: installs what is missing, builds all three builds, makes qpack's packages into
# build/dist (the Windows suites install and use them) and checks the .deb with lintian, builds the
# shipped programs
# again from a clone in another folder and compares them byte for byte, runs the native suites, the
# native suites again under AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing pass
# (15 s a target), then the Windows suites under wine64, once on the x86_64 build and once on the
# shipped i686 build (through Wine's WoW64).
set -euo pipefail
# A failing step names itself, so a run that stops early says where.
trap 'echo "scripts/test.sh: \"$BASH_COMMAND\" failed with exit $?" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh
scripts/package.sh >/dev/null
# The Debian package as Debian checks its packages: no error, no warning.
lintian --fail-on error,warning build/dist/*.deb
scripts/check-reproducible.sh
ctest --test-dir build/native --output-on-failure -j2
[ -f build/sanitize/build.ninja ] || cmake --preset sanitize >build/configure-sanitize.log
cmake --build --preset sanitize
ctest --test-dir build/sanitize --output-on-failure -j2
scripts/fuzz.sh 15
source scripts/wine-session.sh
ctest --test-dir build/mingw64 --output-on-failure -j2
# The i686 suites need a machine that runs 32-bit programs: a tiny one tells. Without it, only the
# i686 checks that read files run, and the run says so.
width=0
tests/wine/wine-run.sh "$root/build/mingw32/bin/pointer_width.exe" >/dev/null 2>&1 || width=$?
if [ "$width" = 32 ]; then
  ctest --test-dir build/mingw32 --output-on-failure -j2
else
  echo "scripts/test.sh: this machine cannot run 32-bit Windows programs (the i686 width check ended with $width):" \
       "the i686 suites do not run, only the i686 checks that read its files" >&2
  ctest --test-dir build/mingw32 --output-on-failure -L reads-files
fi
