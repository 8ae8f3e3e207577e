# Timing helpers for the benchmark scripts (sourced): runs a command a number of times, each time
# after a preparation command, and keeps the wall times and peak memory of the measured runs.
#
#   measure LABEL ROUNDS PREPARE_COMMAND -- COMMAND...
# appends "LABEL median min max peak_kib" to $BENCH_RESULTS, tab-separated (times in seconds).

measure() {
  local label=$1 rounds=$2 prepare=$3
  shift 4
  local times=() peaks=() i start end
  for ((i = 0; i <= rounds; i++)); do
    eval "$prepare"
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$BENCH_WORK/peak.txt" "$@" >/dev/null
    end=$(date +%s%N)
    # The first run only warms the page cache.
    ((i == 0)) && continue
    times+=($(((end - start) / 1000)))
    peaks+=($(tail -n 1 "$BENCH_WORK/peak.txt"))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" -v peak="$(printf '%s\n' "${peaks[@]}" | sort -n | tail -n 1)" '
    { t[NR] = $1 }
    END { printf "%s\t%.6f\t%.6f\t%.6f\t%d\n", label, (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) / 1e6, t[1] / 1e6, t[NR] / 1e6, peak }' \
    >>"$BENCH_RESULTS"
}

# Prints the results as a table, with each row's time as a ratio of the row named by $1.
print_table() {
  local reference=$1
  awk -F '\t' -v ref="$reference" '
    { label[NR] = $1; med[NR] = $2; lo[NR] = $3; hi[NR] = $4; peak[NR] = $5; if ($1 == ref) r = $2 }
    END {
      printf "%-22s %10s %21s %10s %9s\n", "row", "median s", "min - max s", "peak MiB", "x " ref
      for (i = 1; i <= NR; i++)
        printf "%-22s %10.3f %10.3f - %-8.3f %10.1f %9.2f\n", label[i], med[i], lo[i], hi[i], peak[i] / 1024, med[i] / r
    }' "$BENCH_RESULTS"
}
