#!/usr/bin/env bash
# The benchmark: time to launch and memory of the unpacking, against the LZMA floor and peer
# self-extractors, on the reference bundle (42 entries, about 27 MB of the Windows DLLs that
# Debian's wine64 installs, the fourth entry the probe as setup.exe); and the launchers, LZMA and
# Zstandard, on both corpora: the reference bundle and 30 MB of the realistic one (half Windows
# binaries each once, half package archives that do not compress: bench/realistic_files.py). Prints
# one table (medians and min-max over the rounds after a warm-up run, peak memory, ratios against
# tar -xJf and against the raw-decode floor), the packing figures of both codecs on both corpora,
# and draws build/mingw64/bench-run/benchmark.png.
#
#   bench/run.sh [ROUNDS]        (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
cd "$root"
scripts/build.sh >/dev/null
source bench/measure.sh

native="$root/build/native/bin"
windows="$root/build/mingw64/bin"
wine="$root/tests/wine/wine-run.sh"
# Under a build tree, so that Wine reaches it (see tests/wine/prefix.sh).
export BENCH_WORK="$root/build/mingw64/bench-run"
export BENCH_RESULTS="$BENCH_WORK/results.txt"
rm -rf "$BENCH_WORK" && mkdir -p "$BENCH_WORK"
cd "$BENCH_WORK"

echo "Preparing the reference bundle and its archives..."
"$native/bench_reference" files /usr/lib/x86_64-linux-gnu/wine/x86_64-windows "$windows/probe.exe" >order.txt
mapfile -t entries <order.txt
inputs=("${entries[@]/#/files/}")
# The launchers of both widths carry the same package: the bundle, or the probe alone (their
# start-up, the shell's launch and a small unpacking). "setup-bench-x86_64.exe" is the one the
# native rows extract.
declare -A launcher_base=([x86_64]="$windows/launcher_base.exe" [i686]="$root/build/mingw32/bin/launcher_base.exe")
for width in x86_64 i686; do
  "$native/qpack" create --quiet --launcher "${launcher_base[$width]}" --launch setup.exe \
    --output "setup-bench-$width.exe" "${inputs[@]}"
  "$native/qpack" create --quiet --launcher "${launcher_base[$width]}" --launch setup.exe \
    --output "probe-only-$width.exe" "files/setup.exe"
  # The same bundle sliced: 8 MiB slices, since the reference bundle holds less than one of 64 MiB.
  "$native/qpack" create --quiet --launcher "${launcher_base[$width]}" --launch setup.exe \
    --parallel --block-size 8M --output "sliced-$width.exe" "${inputs[@]}"
done
"$native/qpack" package --quiet --launch setup.exe --output package.bin "${inputs[@]}"

echo "Preparing the realistic bundle and the Zstandard launchers..."
archives="$root/build/deps/realistic-archives"
"$root/bench/realistic_archives.sh" "$archives"
"$root/bench/realistic_files.py" realistic 30000000 "$windows/probe.exe" "$archives" >realistic-order.txt
mapfile -t realistic_entries <realistic-order.txt
realistic_inputs=("${realistic_entries[@]/#/realistic/}")
declare -A launcher_zstd=([x86_64]="$windows/launcher_zstd_base.exe" [i686]="$root/build/mingw32/bin/launcher_zstd_base.exe")
# Each package made once, at each codec's default level, and bound into both widths.
"$native/qpack" package --quiet --codec zstd --launch setup.exe --output reference.zst "${inputs[@]}"
"$native/qpack" package --quiet --launch setup.exe --output realistic.lzma "${realistic_inputs[@]}"
"$native/qpack" package --quiet --codec zstd --launch setup.exe --output realistic.zst "${realistic_inputs[@]}"
for width in x86_64 i686; do
  "$native/qpack" create --quiet --launcher "${launcher_zstd[$width]}" --package reference.zst --output "zstd-$width.exe"
  "$native/qpack" create --quiet --launcher "${launcher_base[$width]}" --package realistic.lzma \
    --output "realistic-lzma-$width.exe"
  "$native/qpack" create --quiet --launcher "${launcher_zstd[$width]}" --package realistic.zst \
    --output "realistic-zstd-$width.exe"
done
mkdir out && "$native/bench_core" package.bin bundle.bin out >/dev/null && rm -rf out
tar -cf - -C files --owner=0 --group=0 --numeric-owner --mtime=@0 "${entries[@]}" | xz -9 -T1 >files.tar.xz
(cd files && 7zz a -bd -t7z -m0=lzma -mx=9 -ms=on -mmt=1 ../files.7z "${entries[@]}" >/dev/null)
cat /usr/lib/p7zip/7zCon.sfx files.7z >files-sfx && chmod +x files-sfx
makeself --xz --nox11 --quiet files files.run "reference bundle" true >/dev/null 2>&1

fresh='rm -rf out && mkdir out && sync'
echo "Measuring ($rounds rounds each)..."
add_row "raw decode (floor)" sync -- "$native/bench_raw_decode" package.bin
add_row "xz -dc" sync -- xz -dc --format=lzma --single-stream package.bin
add_row "qpack extract" "$fresh" -- \
  sh -c "'$native/qpack' extract --quiet --output out setup-bench-x86_64.exe && rm -rf out"
add_row "DecodePackage+ExtractBundle" "$fresh" -- "$native/bench_core" package.bin bundle.tmp out
add_row "tar -xJf" "$fresh" -- tar -xJf files.tar.xz -C out
add_row "7zz x (solid LZMA)" "$fresh" -- 7zz x -bd -y -oout files.7z
add_row "7zCon.sfx -o" "$fresh" -- ./files-sfx x -y -oout
add_row "makeself --noexec" "$fresh" -- ./files.run --noexec --quiet --target out
run_rows "$rounds"

# The launchers under wine64: from the spawner's CreateProcessA to the probe's start, minus the
# same spawner starting the probe directly (Wine's own start-up), over the same rounds.
source "$root/scripts/wine-session.sh"
cp "$windows/probe.exe" probe.exe
windows_path() { "$wine" winepath -w "$BENCH_WORK/$1" 2>/dev/null | tr -d '\r'; }
export PROBE_RECORD
PROBE_RECORD=$(windows_path record.txt)
wine_times() {  # PROGRAM COMMAND_LINE -> one millisecond figure a line
  local program
  program=$(windows_path "$1")
  for ((i = 0; i <= rounds; i++)); do
    "$wine" "$windows/spawn_timer.exe" "$program" "$PROBE_RECORD" "$2" | tr -d '\r'
  done | tail -n +2 | sort -n
}
median() { awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
probe_ms=$(wine_times probe.exe 'probe.exe /S')
# A launcher's own peak: the high-water mark of its Wine process, read while it runs.
wine_peak() {  # PROGRAM -> KiB
  local peak=0 spawner pid hwm
  "$wine" "$windows/spawn_timer.exe" "$(windows_path "$1")" "$PROBE_RECORD" "$1 /S" >/dev/null &
  spawner=$!
  while kill -0 "$spawner" 2>/dev/null; do
    for pid in $(pgrep -f "$1 /S" || true); do
      hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    done
    sleep 0.01
  done
  echo "$peak"
}
# One row of launcher figures less the probe's own start: LABEL TIMES PEAK_KIB
add_wine_row() {
  local probe
  probe=$(median <<<"$probe_ms")
  awk -v label="$1" -v m="$(median <<<"$2")" -v lo="$(head -n 1 <<<"$2")" -v hi="$(tail -n 1 <<<"$2")" \
    -v p="$probe" -v peak="$3" 'BEGIN { printf "%s\t%.6f\t%.6f\t%.6f\t%d\n", label, (m - p) / 1000, (lo - p) / 1000, (hi - p) / 1000, peak }' \
    >>"$BENCH_RESULTS"
}
for width in x86_64 i686; do
  add_wine_row "launcher $width, wine64 (own)" "$(wine_times "setup-bench-$width.exe" "setup-bench-$width.exe /S")" \
    "$(wine_peak "setup-bench-$width.exe")"
  add_wine_row "launcher $width, probe alone" "$(wine_times "probe-only-$width.exe" "probe-only-$width.exe /S")" -1
  add_wine_row "launcher $width sliced 8 MiB, wine64 (own)" "$(wine_times "sliced-$width.exe" "sliced-$width.exe /S")" \
    "$(wine_peak "sliced-$width.exe")"
  add_wine_row "launcher $width zstd, wine64 (own)" "$(wine_times "zstd-$width.exe" "zstd-$width.exe /S")" \
    "$(wine_peak "zstd-$width.exe")"
  for codec in lzma zstd; do
    add_wine_row "realistic 30 MB: launcher $width $codec (own)" \
      "$(wine_times "realistic-$codec-$width.exe" "realistic-$codec-$width.exe /S")" "$(wine_peak "realistic-$codec-$width.exe")"
  done
done

package_size=$(stat -c %s package.bin)
dictionary=$(od -A n -t u4 -j 1 -N 4 package.bin | tr -d ' ')
echo
echo "reference bundle: ${#entries[@]} entries, $(stat -c %s bundle.bin) bytes; package $package_size bytes," \
  "declared dictionary $dictionary bytes; probe started directly under wine64 in $(median <<<"$probe_ms") ms (subtracted)"
print_table "tar -xJf" "raw decode (floor)"
awk -F '\t' -v p="$package_size" -v d="$dictionary" '$1 == "qpack extract" || $1 == "DecodePackage+ExtractBundle" {
  printf "memory bound for %s: package + declared dictionary + 6 MiB = %.1f MiB; peak %.1f MiB: %s\n",
    $1, (p + d + 6 * 1048576) / 1048576, $5 / 1024, ($5 * 1024 <= p + d + 6 * 1048576 ? "within" : "OVER") }' "$BENCH_RESULTS"
echo "(a wine64 row's peak is the high-water mark of the Wine process that ran the launcher, Wine's own memory included)"

# The launchers' own size: everything but their resources.
echo
for width in i686 x86_64; do
  /usr/bin/python3 "$root/tests/check_launcher_size.py" "${launcher_base[$width]}" 65536
  /usr/bin/python3 "$root/tests/check_launcher_size.py" "${launcher_zstd[$width]}" 102400
done

# Packing: qpack's default against xz's strongest LZMA preset on the same bundle.
echo
start=$(date +%s%N); "$native/qpack" package --quiet --launch setup.exe --output packed.bin "${inputs[@]}"; end=$(date +%s%N)
qpack_s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
start=$(date +%s%N); xz --format=lzma -9e -T1 -c bundle.bin >bundle.lzma; end=$(date +%s%N)
xz_s=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
awk -v q="$(stat -c %s packed.bin)" -v x="$(stat -c %s bundle.lzma)" -v qs="$qpack_s" -v xs="$xz_s" -v b="$(stat -c %s bundle.bin)" 'BEGIN {
  printf "packing: qpack (level 9) %d bytes in %s s (%.1f MB/s); xz --format=lzma -9e %d bytes in %s s (%.1f MB/s); qpack / xz size %.4f\n",
    q, qs, b / qs / 1e6, x, xs, b / xs / 1e6, q / x }'
# Both codecs at their default levels on both corpora: the package's size against LZMA's.
for corpus in reference realistic; do
  lzma=$([ "$corpus" = reference ] && echo package.bin || echo realistic.lzma)
  awk -v c="$corpus" -v l="$(stat -c %s "$lzma")" -v z="$(stat -c %s "$corpus.zst")" 'BEGIN {
    printf "packing, %s bundle: LZMA %d bytes, Zstandard %d bytes (%.4fx LZMA)\n", c, l, z, z / l }'
done

# The chart: medians with their min-max range.
awk -F '\t' '{ printf "\"%s\" %s %s %s\n", $1, $2, $3, $4 }' "$BENCH_RESULTS" >chart.dat
gnuplot <<GNUPLOT
set terminal pngcairo size 1100,560 font "Sans,10"
set output "$BENCH_WORK/benchmark.png"
set title "Unpacking the 27 MB reference bundle (median of $rounds runs, bars: min-max)"
set ylabel "seconds"
set style fill solid 0.6 border -1
set boxwidth 0.6
set yrange [0:*]
set xtics rotate by -25 scale 0
set grid ytics
unset key
plot "chart.dat" using 0:2:xtic(1) with boxes lc rgb "#3a6fb0", "" using 0:2:3:4 with yerrorbars lc rgb "black" pt 0
GNUPLOT
echo "chart: $BENCH_WORK/benchmark.png"
