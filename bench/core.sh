#!/usr/bin/env bash
# The core benchmark: the launcher's unpacking work (DecodePackage, then ExtractBundle) natively
# on the reference bundle, side by side with xz -dc of the same package stream and tar -xJf of the
# same files. Prints one table: median, min and max wall time over the rounds, peak memory, and
# each time as a ratio of tar -xJf; then the memory bound of the unpacking work.
#
#   bench/core.sh [ROUNDS]        (default 5; work files go to build/bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
"$root/scripts/build.sh" >/dev/null
source "$root/bench/measure.sh"

bin="$root/build/native/bin"
export BENCH_WORK="$root/build/bench"
export BENCH_RESULTS="$BENCH_WORK/core-results.txt"
rm -rf "$BENCH_WORK" && mkdir -p "$BENCH_WORK"
cd "$BENCH_WORK"

# The same 42 files three ways: our package stream, and a tar.xz at the same preset.
"$bin/bench_reference" files >order.txt
mapfile -t entries <order.txt
(cd files && "$bin/qpack" package --launch setup.exe --output ../package.bin "${entries[@]}")
tar -cf - -C files --owner=0 --group=0 --numeric-owner --mtime=@0 "${entries[@]}" | xz -9 -T1 >files.tar.xz

fresh='rm -rf out bundle.tmp && mkdir out && sync'
eval "$fresh"
"$bin/bench_core" package.bin bundle.tmp out >/dev/null
cmp <(cd out && cat "${entries[@]}") <(cd files && cat "${entries[@]}")
add_row decode+extract "$fresh" -- "$bin/bench_core" package.bin bundle.tmp out
add_row "xz -dc" "sync" -- xz -dc --format=lzma --single-stream package.bin
add_row "tar -xJf" "$fresh" -- tar -xJf files.tar.xz -C out
run_rows "$rounds"

bundle_size=$(od -A n -t u8 -j 5 -N 8 package.bin | tr -d ' ')
package_size=$(stat -c %s package.bin)
dictionary=$(od -A n -t u4 -j 1 -N 4 package.bin | tr -d ' ')
echo "reference bundle: ${#entries[@]} entries, $bundle_size bytes; package $package_size bytes," \
  "declared dictionary $dictionary bytes; files.tar.xz $(stat -c %s files.tar.xz) bytes; $rounds rounds"
print_table "tar -xJf"
awk -F '\t' -v p="$package_size" -v d="$dictionary" '$1 == "decode+extract" {
  bound = p + d + 6 * 1048576
  printf "memory bound for decode+extract: package + declared dictionary + 6 MiB = %.1f MiB; peak %.1f MiB: %s\n",
    bound / 1048576, $5 / 1024, ($5 * 1024 <= bound ? "within" : "OVER") }' "$BENCH_RESULTS"
