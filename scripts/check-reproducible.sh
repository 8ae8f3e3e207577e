#!/usr/bin/env bash
# Builds the shipped programs a second time, from a fresh clone of the current commit in another
# folder, and checks that each comes out byte for byte as in this tree's build: the native qpack,
# and qpack.exe, launcher_base.exe, launcher.exe and demo-setup.exe of both Windows builds, and the
# packages made of them, the .deb and the Windows zip, and the Zstandard launcher of both. The second
# build makes its own liblzma and libzstd for MinGW from the same source packages (an input, like
# the compiler).
#   scripts/check-reproducible.sh      (after scripts/build.sh and scripts/package.sh; run from a
#                                       tree without local changes)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/reproducible-XXXXXX)
trap 'rm -rf "$work"' EXIT
other="$work/another/folder/for/the/same/commit"
git clone -q "$root" "$other"
git -C "$other" checkout -q "$(git -C "$root" rev-parse HEAD)"
mkdir -p "$other/build/deps"
ln -s "$root/build/deps/src" "$other/build/deps/src"
"$root/scripts/build-liblzma.sh" "$other/build/deps" i686-w64-mingw32 x86_64-w64-mingw32 i686-w64-mingw32-decoder \
  x86_64-w64-mingw32-decoder 2>/dev/null
"$root/scripts/build-libzstd.sh" "$other/build/deps" i686-w64-mingw32 x86_64-w64-mingw32 i686-w64-mingw32-decoder \
  x86_64-w64-mingw32-decoder 2>/dev/null

cd "$other"
cmake --preset native >/dev/null
cmake --build --preset native --target qpack set_resource_codepage qpack_documents >/dev/null
for preset in mingw32 mingw64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target qpack launcher_base launcher_zstd_base launcher demo_setup >/dev/null
done

scripts/package.sh >/dev/null

status=0
for file in $(cd "$root/build" && ls dist/*.deb dist/*.zip) \
            native/bin/qpack mingw32/bin/qpack.exe mingw32/bin/launcher_base.exe mingw32/bin/launcher_zstd_base.exe mingw32/bin/launcher.exe \
            mingw32/bin/demo-setup.exe mingw64/bin/qpack.exe mingw64/bin/launcher_base.exe mingw64/bin/launcher_zstd_base.exe mingw64/bin/launcher.exe \
            mingw64/bin/demo-setup.exe; do
  if cmp -s "$root/build/$file" "$other/build/$file"; then
    echo "reproducible: build/$file ($(stat -c %s "$root/build/$file") bytes, sha256 $(sha256sum <"$root/build/$file" | cut -c1-16))"
  else
    echo "NOT reproducible: build/$file differs between $root and $other ($(cmp "$root/build/$file" "$other/build/$file" | head -n 1))"
    status=1
  fi
done
exit "$status"
