#!/usr/bin/env bash
# Builds libzstd from Debian's libzstd source package into DEPS/<build>, for each build named that
# is not there yet:
#   i686-w64-mingw32, x86_64-w64-mingw32                  the full library (qpack.exe, the tests)
#   i686-w64-mingw32-decoder, x86_64-w64-mingw32-decoder  the decoder alone (the Zstandard launcher)
#   sanitize                                              natively, instrumented for the sanitizer build
# Each is lib/libzstd.a and include/zstd.h. The library's own makefile builds for the host alone, so
# its sources are compiled here directly: the common part, and the compressor for the full builds.
# No legacy formats, dictionary builder or assembly (the Huffman loops in assembly are ELF-only).
# The source is fetched into DEPS/src once (apt-get source needs deb-src entries); the native qpack
# links Debian's own libzstd-dev. No path of DEPS reaches the library's debug information.
#   build-libzstd.sh DEPS BUILD...
set -euo pipefail
deps=$(mkdir -p "$1" && cd "$1" && pwd)
shift
version=1.5.4+dfsg2-5
mkdir -p "$deps/src"
if ! ls -d "$deps"/src/libzstd-*/ >/dev/null 2>&1; then
  (cd "$deps/src" && apt-get source -qq "libzstd=$version" >/dev/null 2>&1)
fi
srcdir=$(ls -d "$deps"/src/libzstd-*/ | head -n 1)lib
relocatable="-ffile-prefix-map=$deps=deps"
common=(-DZSTD_LEGACY_SUPPORT=0 -DZSTD_DISABLE_ASM "-I$srcdir" "-I$srcdir/common")
for build in "$@"; do
  [ -f "$deps/$build/lib/libzstd.a" ] && continue
  b="$deps/build-zstd-$build"
  rm -rf "$b" && mkdir -p "$b"
  sources=("$srcdir"/common/*.c "$srcdir"/decompress/*.c)
  case "$build" in
    sanitize)
      cc=clang ar=ar
      flags=(-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -DZSTD_MULTITHREAD -pthread)
      sources+=("$srcdir"/compress/*.c) ;;
    *-decoder)
      # The launcher's decoder, small: no compressor or error texts, one Huffman decoder and one
      # sequence decoder (not also those for other processors and data), sized for space (with the
      # two exceptions below). The sections are split so that the linker keeps only what the
      # launcher reaches. Measured: 35 KiB in the launcher.
      cc=${build%-decoder}-gcc ar=${build%-decoder}-ar
      flags=(-Os -DNDEBUG -DZSTD_NO_UNUSED_FUNCTIONS -DZSTD_STRIP_ERROR_STRINGS -DHUF_FORCE_DECOMPRESS_X1
             -DDYNAMIC_BMI2=0 -DZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT -ffunction-sections -fdata-sections
             -fno-asynchronous-unwind-tables) ;;
    *)
      cc=$build-gcc ar=$build-ar
      flags=(-g -O2 -DNDEBUG -DZSTD_MULTITHREAD)
      sources+=("$srcdir"/compress/*.c) ;;
  esac
  objects=() pids=()
  for source in "${sources[@]}"; do
    object="$b/$(basename "${source%.c}").o"
    # Two exceptions, each measured under Wine: the content checksum (xxhash) sees every byte, and
    # built for size it took half the decoding time; the i686 sequence decoder built for size copies
    # its 8- and 16-byte pieces with "rep movs" (i686 has no SSE2 to copy them in one move), three
    # times slower than in unrolled moves.
    speed=()
    [[ $build == *-decoder && $source == */xxhash.c ]] && speed=(-O2)
    [[ $build == i686-*-decoder && $source == */zstd_decompress_block.c ]] && speed=(-mstringop-strategy=unrolled_loop)
    "$cc" "${common[@]}" "${flags[@]}" "${speed[@]}" "$relocatable" -c "$source" -o "$object" &
    objects+=("$object") pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  mkdir -p "$deps/$build/lib" "$deps/$build/include"
  rm -f "$deps/$build/lib/libzstd.a"
  "$ar" rcsD "$deps/$build/lib/libzstd.a" "${objects[@]}"
  cp "$srcdir/zstd.h" "$srcdir/zstd_errors.h" "$deps/$build/include/"
done
