#!/usr/bin/env bash
# Runs every fuzz target (libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer) for a
# while, from the seeds the project generates plus the corpus earlier runs kept. Fails on any
# finding; a crashing input is left in build/sanitize/fuzz/findings/.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      (default 60; .ci/run gives each 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$root"
scripts/bootstrap.sh
[ -f build/sanitize/build.ninja ] || cmake --preset sanitize >build/configure-sanitize.log
cmake --build --preset sanitize >/dev/null

fuzz="$root/build/sanitize/fuzz"
bin="$root/build/sanitize/bin"
rm -rf "$fuzz/seeds"
"$bin/fuzz_seeds" "$fuzz/seeds"
# The signature reader's seeds: the PKCS #7 blobs of launchers osslsigncode signed (the native
# suites' signed_samples made them; without them, libFuzzer starts from nothing).
mkdir -p "$fuzz/seeds/signature"
for sample in "$root"/build/native/signed-samples/*.exe; do
  [ -f "$sample" ] || continue
  python3 - "$sample" "$fuzz/seeds/signature/$(basename "$sample" .exe)" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
magic = struct.unpack_from("<H", data, pe + 24)[0]
entry = pe + 24 + (144 if magic == 0x20B else 128)
offset, size = struct.unpack_from("<II", data, entry)
if size:
    length = struct.unpack_from("<I", data, offset)[0]
    open(sys.argv[2], "wb").write(data[offset + 8:offset + length])
PY
done
mkdir -p "$fuzz/findings"
# The targets write their inputs to files: keep those in memory.
export TMPDIR=/dev/shm
status=0
for target in decode_package sliced_package zstd_package extract_bundle command_line pe_resources signature failure_texts; do
  corpus="$fuzz/corpus/$target"
  mkdir -p "$corpus"
  if "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=6144 -malloc_limit_mb=6144 \
      -print_final_stats=1 -artifact_prefix="$fuzz/findings/$target-" "$corpus" "$fuzz/seeds/$target" \
      >"$fuzz/$target.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz/$target.log")
    echo "fuzz_$target: $runs inputs in ${seconds} s, corpus $(ls "$corpus" | wc -l) files, no finding"
  else
    echo "fuzz_$target: FINDING (see $fuzz/$target.log)"
    tail -n 30 "$fuzz/$target.log"
    status=1
  fi
done
exit "$status"
