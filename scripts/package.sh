#!/usr/bin/env bash
# Makes qpack's packages into build/dist/ (after scripts/build.sh): the Debian package of the native
# build and the Windows zip of the x86_64 build, both with both launchers (cmake/Packaging.cmake).
# Every file in them carries the time of the commit built (SOURCE_DATE_EPOCH, unless given), so the
# same commit gives the same packages, byte for byte, wherever and whenever it is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH
dist="$root/build/dist"
rm -rf "$dist" && mkdir -p "$dist"
for preset in native mingw64; do
  (cd "$root/build/$preset" && cpack -B "$dist/cpack-$preset" >"$dist/cpack-$preset.log")
  mv "$dist/cpack-$preset"/*.deb "$dist/cpack-$preset"/*.zip "$dist/" 2>/dev/null || true
  rm -rf "$dist/cpack-$preset"
done
ls "$dist"/*.deb "$dist"/*.zip
