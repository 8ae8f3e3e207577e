#!/usr/bin/env bash
# Builds liblzma from Debian's xz-utils source package into DEPS/<build>, for each build named that
# is not there yet:
#   i686-w64-mingw32, x86_64-w64-mingw32                  the full library (qpack.exe, the tests)
#   i686-w64-mingw32-decoder, x86_64-w64-mingw32-decoder  the LZMA1 decoder alone, small (the launcher)
#   sanitize                                              natively, instrumented for the sanitizer build
# The source is fetched into DEPS/src once (apt-get source needs deb-src entries). No path of DEPS
# reaches the library's debug information, so programs linking it come out the same wherever it was
# built.
#   build-liblzma.sh DEPS BUILD...
set -euo pipefail
deps=$(mkdir -p "$1" && cd "$1" && pwd)
shift
mkdir -p "$deps/src"
if ! ls -d "$deps"/src/xz-utils-*/ >/dev/null 2>&1; then
  (cd "$deps/src" && apt-get source -qq xz-utils >/dev/null 2>&1)
fi
srcdir=$(ls -d "$deps"/src/xz-utils-*/ | head -n 1)
relocatable="-ffile-prefix-map=$deps=deps"
inline_copies="-minline-all-stringops -mmemcpy-strategy=rep_byte:-1:noalign -mmemset-strategy=rep_byte:-1:noalign"
for build in "$@"; do
  [ -f "$deps/$build/lib/liblzma.a" ] && continue
  b="$deps/build-$build"
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  case "$build" in
    sanitize)
      # Coverage for the fuzzer inside the decoder too; no unaligned loads for UBSan to flag.
      target=(CC=clang "CFLAGS=-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link $relocatable"
              --disable-unaligned-access) ;;
    *-decoder)
      # The decoder copies every match with memcpy; inline "rep movsb" spares it a call into the
      # system's C library a match (6 to 8 % of the decoding time under Wine, whose 32-bit memcpy
      # copies a word at a time).
      target=(--host="${build%-decoder}" --disable-encoders --enable-decoders=lzma1 --enable-checks=crc32
              --disable-lzip-decoder --disable-microlzma --enable-small
              "CFLAGS=-O2 -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables $inline_copies $relocatable") ;;
    *)
      target=(--host="$build" "CFLAGS=-g -O2 $relocatable") ;;
  esac
  "$srcdir/configure" "${target[@]}" --prefix="$deps/$build" --enable-static --disable-shared \
    --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-scripts \
    --disable-doc --disable-nls --disable-threads >/dev/null
  make -s -j"$(nproc)" -C src/liblzma >/dev/null
  make -s -C src/liblzma install >/dev/null
done
