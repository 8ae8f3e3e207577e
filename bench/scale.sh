#!/usr/bin/env bash
# The scale benchmark, run on request (it takes about half an hour and 20 GB of disk; it is not
# part of the test run): bundles of about 30 MB, 300 MB, 1 GB and 4.2 GB (the largest a launcher
# carries is just under 4 GiB), made reproducibly from the Windows DLLs that Debian's Wine installs
# (bench/scale_files.py; from 300 MB on, one entry of 300 MB or more), packed at level 1 with a
# 64 MiB dictionary. For each: qpack's create, verify and extract (time, peak resident memory); both
# launchers under wine64 with /S, the probe as setup program (time from start to exit, which takes
# in the probe's checksums of every file and the removal, and time from start to the setup
# program's start, the median of three runs; MB/s of bundle; peak private memory (resident anonymous, sampled every 20 ms) and
# peak resident memory); the launchers' decoder alone under wine64, each width's floor (decode_floor:
# the same liblzma and DecodeLzma, into memory); xz --format=lzma --single-stream -dc of the same
# package and tar -xJf of the same files. The same again for a sliced package (qpack create
# --parallel, slices of 64 MiB, two threads): create, extract and both launchers, beside xz -T2 -d of
# the bundle as a .xz in blocks of 64 MiB and 7zz x -mmt2 of the files as a .7z of LZMA2 in
# independent chunks of 64 MiB, both written to a folder. Prints a table and draws
# build/mingw32/scale-run/scale-peers.png and scale-sliced.png (bench/scale_report.sh, which also
# takes the results of several runs put together, and earlier ones: docs/scale-before.tsv).
#
# With CORPUS=realistic the bundles are made as a real installer's payload is instead: half Windows
# binaries each used once, half Debian package archives as downloaded, which do not compress
# (bench/realistic_files.py, the archives fetched once by bench/realistic_archives.sh); sizes of
# 300 MB and 1 GB by default, in build/mingw32/scale-run-realistic, drawn as realistic-peers.png and
# realistic-sliced.png. With CORPUS=incompressible, the archives alone (300 MB by default).
#
# Every corpus also gets a Zstandard package (qpack create --codec zstd, its default level): its
# create, both Zstandard launchers, zstd -d of its frame natively, and LZMA at qpack's default level
# (qpack package, level 9) beside it for the size.
#
#   [CORPUS=scale|realistic|incompressible] bench/scale.sh [SIZE...]
#                                                 (bytes; default 30000000 300000000 1000000000 4200000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${CORPUS:-scale}
sizes=("$@")
case "$corpus" in
  scale) [ ${#sizes[@]} -gt 0 ] || sizes=(30000000 300000000 1000000000 4200000000) ;;
  realistic | incompressible)
    [ ${#sizes[@]} -gt 0 ] || sizes=(300000000 1000000000)
    [ "$corpus" = realistic ] || [ "$#" -gt 0 ] || sizes=(300000000)
    archives="$root/build/deps/realistic-archives"
    "$root/bench/realistic_archives.sh" "$archives" ;;
  *) echo "bench/scale.sh: CORPUS is scale, realistic or incompressible, not $corpus" >&2; exit 2 ;;
esac
cd "$root"
scripts/build.sh >/dev/null

qpack="$root/build/native/bin/qpack"
wine="$root/tests/wine/wine-run.sh"
declare -A base=([i686]="$root/build/mingw32/bin/launcher_base.exe" [x86_64]="$root/build/mingw64/bin/launcher_base.exe")
declare -A zbase=([i686]="$root/build/mingw32/bin/launcher_zstd_base.exe" [x86_64]="$root/build/mingw64/bin/launcher_zstd_base.exe")
# The drives the prefix maps the two build trees to (tests/wine/prefix.sh).
declare -A build=([i686]=X [x86_64]=W)
# Short names: Linux keeps 15 characters of a process name, by which the sampler finds it.
declare -A launcher=([i686]=scale32.exe [x86_64]=scale64.exe)
declare -A sliced=([i686]=sliced32.exe [x86_64]=sliced64.exe)
declare -A zstd=([i686]=zstd32.exe [x86_64]=zstd64.exe)
# Under a build tree, so that Wine reaches it (see tests/wine/prefix.sh).
work="$root/build/mingw32/scale-run"
[ "$corpus" = scale ] || work="$root/build/mingw32/scale-run-$corpus"
results="$work/results.tsv"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
source "$root/scripts/wine-session.sh"
export PROBE_RECORD
PROBE_RECORD=$("$wine" winepath -w "$work/record.txt" 2>/dev/null | tr -d '\r')

# One measured command: "seconds peak_KiB" from /usr/bin/time. Each measured command starts with the
# page cache written back, so that none pays for the writes of the one before.
timed() {
  sync
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null
  cat "$work/time.txt"
}

# A launcher under wine64: "exit seconds setup_start_seconds peak_private_KiB peak_resident_KiB".
# With "sample", the memory of the process whose name is $1 (started by Wine's start.exe, so not the
# shell's child) is sampled every 20 ms; the sampler's processes take processor time that a launcher
# using both cores misses, so timed runs are not sampled (their memory columns are 0).
wine_run() {
  local name=$1 sample=${2:-} start end runner code private=0 resident=0 pid a h started
  rm -f "$work/record.txt"
  sync
  start=$(date +%s%N)
  "$wine" "$("$wine" winepath -w "$work/$name" 2>/dev/null | tr -d '\r')" /S >/dev/null 2>&1 &
  runner=$!
  while [ -n "$sample" ] && kill -0 "$runner" 2>/dev/null; do
    for pid in $(pgrep -x "$name" || true); do
      read -r a h < <(awk '/^RssAnon:/ {a=$2} /^VmHWM:/ {h=$2} END {print a+0, h+0}' "/proc/$pid/status" 2>/dev/null || echo "0 0")
      [ "$a" -gt "$private" ] && private=$a
      [ "$h" -gt "$resident" ] && resident=$h
    done
    sleep 0.02
  done
  code=0
  wait "$runner" || code=$?
  end=$(date +%s%N)
  [ -f "$work/record.txt" ] || code="$code(no setup run)"
  # The probe's start: 100 ns units since 1601.
  started=$(sed -n 's/^started [0-9]*://p' "$work/record.txt" 2>/dev/null || echo 0)
  echo "$code $(awk -v a="$start" -v b="$end" -v p="${started:-0}" 'BEGIN {
    printf "%.2f %.2f", (b - a) / 1e9, (p * 100 - 11644473600e9 - a) / 1e9 }') $private $resident"
}

# The run of three whose time to the setup program's start is the median (a launcher's first run
# after it was written is often slower by a second or more, the others within a few per cent), with
# the memory of a fourth, sampled run.
wine_median() {
  local runs code seconds setup private resident
  runs=$(for _ in 1 2 3; do wine_run "$1"; done)
  read -r code seconds setup _ < <(sort -n -k 3,3 <<<"$runs" | sed -n 2p)
  read -r _ _ _ private resident < <(wine_run "$1" sample)
  echo "$code $seconds $setup $private $resident"
}

# The seconds of decode_floor, the launcher's decoder alone, of WIDTH on PACKAGE (0 when it fails).
decode_floor() {
  local s
  sync
  s=$("$wine" "${build[$1]}:\\bin\\decode_floor.exe" "$("$wine" winepath -w "$work/$2" 2>/dev/null | tr -d '\r')" \
      2>/dev/null | tr -d '\r' || true)
  echo "${s:-0}"
}

# row SIZE BUNDLE_BYTES LABEL SECONDS PRIVATE_KIB RESIDENT_KIB NOTE
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$results"; }

for size in "${sizes[@]}"; do
  echo "bundle of about $size bytes..." >&2
  rm -rf files out
  if [ "$corpus" = scale ]; then
    "$root/bench/scale_files.py" files "$size" "$root/build/mingw64/bin/probe.exe" >order.txt
  else
    "$root/bench/realistic_files.py" files "$size" "$root/build/mingw64/bin/probe.exe" "$archives" \
      "$([ "$corpus" = realistic ] && echo 50 || echo 0)" >order.txt
  fi
  mapfile -t entries <order.txt
  bundle=$(cd files && stat -c '%s %n' "${entries[@]}" | awk '{ s += 8 + $1 + length($2) } END { printf "%.0f\n", s + 15 }')
  options=(--quiet --level 1 --dictionary 64M --launch setup.exe)

  read -r s m < <(timed "$qpack" create "${options[@]}" --launcher "${base[i686]}" --output "${launcher[i686]}" \
    "${entries[@]/#/files/}")
  need=$("$root/build/native/bin/bench_lzma_memory" "$bundle" 1 $((64 << 20)))
  row "$size" "$bundle" "qpack create (i686)" "$s" - "$m" "liblzma's encoder needs $((need / 1048576)) MiB"
  "$root/bench/package_of.py" "${launcher[i686]}" package.lzma
  read -r s m < <(timed "$qpack" create --quiet --package package.lzma --launcher "${base[x86_64]}" \
    --output "${launcher[x86_64]}")
  row "$size" "$bundle" "qpack create --package (x86_64)" "$s" - "$m" ""
  read -r s m < <(timed "$qpack" verify --quiet "${launcher[i686]}")
  row "$size" "$bundle" "qpack verify" "$s" - "$m" "decoder window $(( (bundle < 64 << 20 ? bundle : 64 << 20) / 1048576 )) MiB"
  read -r s m < <(timed "$qpack" extract --quiet --output out "${launcher[i686]}")
  row "$size" "$bundle" "qpack extract" "$s" - "$m" ""
  rm -rf out

  for width in i686 x86_64; do
    read -r code s setup private resident < <(wine_median "${launcher[$width]}")
    row "$size" "$bundle" "launcher $width, wine64" "$s" "$private" "$resident" \
      "exit $code; private target $(( ((bundle < 64 << 20 ? bundle : 64 << 20) >> 20) + 16 )) MiB"
    row "$size" "$bundle" "launcher $width, to setup start" "$setup" - 0 ""
    row "$size" "$bundle" "decoder $width, wine64 (floor)" "$(decode_floor "$width" package.lzma)" - 0 \
      "the launcher's decoder alone, into memory"
  done

  read -r s m < <(timed xz --format=lzma --single-stream -dc package.lzma)
  row "$size" "$bundle" "xz --format=lzma -dc" "$s" - "$m" ""

  # A Zstandard package at qpack's default level, against LZMA's at its default level.
  read -r s m < <(timed "$qpack" package --quiet --launch setup.exe --output default.lzma "${entries[@]/#/files/}")
  row "$size" "$bundle" "qpack package (LZMA, default level)" "$s" - "$m" "package $(stat -c %s default.lzma) bytes"
  read -r s m < <(timed "$qpack" create --quiet --codec zstd --launch setup.exe --launcher "${zbase[i686]}" \
    --output "${zstd[i686]}" "${entries[@]/#/files/}")
  "$root/bench/package_of.py" "${zstd[i686]}" zstd.package
  row "$size" "$bundle" "qpack create --codec zstd (i686)" "$s" - "$m" \
    "package $(stat -c %s zstd.package) bytes, $(awk -v z="$(stat -c %s zstd.package)" -v l="$(stat -c %s default.lzma)" 'BEGIN { printf "%.4f", z / l }')x LZMA's"
  "$qpack" create --quiet --package zstd.package --launcher "${zbase[x86_64]}" --output "${zstd[x86_64]}"
  for width in i686 x86_64; do
    read -r code s setup private resident < <(wine_median "${zstd[$width]}")
    row "$size" "$bundle" "launcher $width zstd, wine64" "$s" "$private" "$resident" "exit $code"
    row "$size" "$bundle" "launcher $width zstd, to setup start" "$setup" - 0 ""
    row "$size" "$bundle" "decoder $width zstd, wine64 (floor)" "$(decode_floor "$width" zstd.package)" - 0 \
      "the Zstandard launcher's decoder alone, into memory"
  done
  tail -c +14 zstd.package | head -c -8 >bundle.zst
  read -r s m < <(timed zstd -q -d -c --long=27 bundle.zst)
  row "$size" "$bundle" "zstd -d" "$s" - "$m" ""
  rm -f default.lzma zstd.package bundle.zst "${zstd[i686]}" "${zstd[x86_64]}"

  # A sliced package, and its peers with independent blocks of the same size.
  read -r s m < <(timed "$qpack" create "${options[@]}" --parallel --threads 2 --launcher "${base[i686]}" \
    --output "${sliced[i686]}" "${entries[@]/#/files/}")
  "$root/bench/package_of.py" "${sliced[i686]}" sliced.package
  row "$size" "$bundle" "qpack create --parallel (i686)" "$s" - "$m" "package $(stat -c %s sliced.package) bytes, one stream $(stat -c %s package.lzma)"
  "$qpack" create --quiet --package sliced.package --launcher "${base[x86_64]}" --output "${sliced[x86_64]}"
  read -r s m < <(timed "$qpack" extract --quiet --output out "${sliced[i686]}")
  row "$size" "$bundle" "qpack extract (sliced)" "$s" - "$m" ""
  rm -rf out
  for width in i686 x86_64; do
    read -r code s setup private resident < <(wine_median "${sliced[$width]}")
    row "$size" "$bundle" "launcher $width sliced, wine64" "$s" "$private" "$resident" "exit $code"
    row "$size" "$bundle" "launcher $width sliced, to setup start" "$setup" - 0 ""
  done
  xz --format=lzma --single-stream -dc package.lzma >bundle.bin
  xz -1 --lzma2=preset=1,dict=64MiB --block-size=64MiB -T2 -c bundle.bin >bundle.xz
  rm -f bundle.bin
  read -r s m < <(timed sh -c 'xz -T2 -dc bundle.xz >bundle.bin')
  row "$size" "$bundle" "xz -T2 -d, blocks of 64 MiB" "$s" - "$m" ".xz $(stat -c %s bundle.xz) bytes"
  rm -f bundle.bin bundle.xz
  (cd files && 7zz a -bd -mx1 -m0=LZMA2:d=64m:c=64m -mmt2 ../files.7z "${entries[@]}" >/dev/null)
  mkdir out
  read -r s m < <(timed 7zz x -bd -mmt2 -oout files.7z)
  row "$size" "$bundle" "7zz x -mmt2, chunks of 64 MiB" "$s" - "$m" ".7z $(stat -c %s files.7z) bytes"
  rm -rf out files.7z sliced.package "${sliced[i686]}" "${sliced[x86_64]}"
  (cd files && tar -cf - --owner=0 --group=0 --numeric-owner --mtime=@0 "${entries[@]}") | xz -1 -T2 >files.tar.xz
  mkdir out
  read -r s m < <(timed tar -xJf files.tar.xz -C out)
  row "$size" "$bundle" "tar -xJf" "$s" - "$m" ""
  rm -rf out files files.tar.xz package.lzma "${launcher[i686]}" "${launcher[x86_64]}"
done

if [ "$corpus" = scale ]; then
  "$root/bench/scale_report.sh" "$work/scale" "$root/docs/scale-before.tsv" "$results"
else
  "$root/bench/scale_report.sh" "$work/$corpus" "$results"
fi
