#!/usr/bin/env bash
# Runs every test: installs what is missing, builds all three builds, runs the native suites, the
# native suites again under AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing pass
# (15 s a target), the i686 checks, then the Windows suites under wine64.
set -euo pipefail
# A failing step names itself, so a run that stops early says where.
trap 'echo "scripts/test.sh: \"$BASH_COMMAND\" failed with exit $?" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build.sh
ctest --test-dir build/native --output-on-failure -j2
[ -f build/sanitize/build.ninja ] || cmake --preset sanitize >build/configure-sanitize.log
cmake --build --preset sanitize
ctest --test-dir build/sanitize --output-on-failure -j2
scripts/fuzz.sh 15
ctest --test-dir build/mingw32 --output-on-failure
source scripts/wine-session.sh
ctest --test-dir build/mingw64 --output-on-failure -j2
