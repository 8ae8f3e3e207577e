# Timing helpers for the benchmark scripts (sourced). Rows are registered, then run round-robin
# (one run of every row per round), so that a slow spell of the machine falls on all rows alike.
#
#   add_row LABEL PREPARE_COMMAND -- COMMAND...   register a row; PREPARE runs before each run
#   run_rows ROUNDS                               one warm-up round, then ROUNDS measured ones;
#                                                 appends "LABEL median min max peak_kib" per row
#                                                 to $BENCH_RESULTS, tab-separated (seconds)

row_labels=()
row_prepares=()
row_commands=()

add_row() {
  row_labels+=("$1")
  row_prepares+=("$2")
  shift 3
  row_commands+=("$(printf '%q ' "$@")")
}

run_rows() {
  local rounds=$1 round row start end
  local -a times peaks
  for ((round = 0; round <= rounds; round++)); do
    for row in "${!row_labels[@]}"; do
      eval "${row_prepares[$row]}"
      start=$(date +%s%N)
      eval "/usr/bin/time -f %M -o \"\$BENCH_WORK/peak.txt\" ${row_commands[$row]}" >/dev/null
      end=$(date +%s%N)
      # The first round only warms the page cache.
      ((round == 0)) && continue
      times[row]+="$(((end - start) / 1000)) "
      peaks[row]+="$(tail -n 1 "$BENCH_WORK/peak.txt") "
    done
  done
  for row in "${!row_labels[@]}"; do
    tr ' ' '\n' <<<"${times[$row]}" | grep . | sort -n | awk -v label="${row_labels[$row]}" \
      -v peak="$(tr ' ' '\n' <<<"${peaks[$row]}" | grep . | sort -n | tail -n 1)" '
      { t[NR] = $1 }
      END { printf "%s\t%.6f\t%.6f\t%.6f\t%d\n", label, (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) / 1e6, t[1] / 1e6, t[NR] / 1e6, peak }' \
      >>"$BENCH_RESULTS"
  done
}

# Prints the results as a table, with each row's time as a ratio of the row named by $1 and, when
# given, of the row named by $2.
print_table() {
  local reference=$1 floor=${2:-}
  awk -F '\t' -v ref="$reference" -v floor="$floor" '
    { label[NR] = $1; med[NR] = $2; lo[NR] = $3; hi[NR] = $4; peak[NR] = $5
      if ($1 == ref) r = $2
      if ($1 == floor) f = $2 }
    END {
      printf "%-30s %9s %19s %9s %9s", "row", "median s", "min - max s", "peak MiB", "x tar"
      if (floor != "") printf " %9s", "x floor"
      printf "\n"
      for (i = 1; i <= NR; i++) {
        printf "%-30s %9.3f %9.3f - %-7.3f %9s %9.2f", label[i], med[i], lo[i], hi[i],
          peak[i] < 0 ? "-" : sprintf("%.1f", peak[i] / 1024), med[i] / r
        if (floor != "") printf " %9.2f", med[i] / f
        printf "\n"
      }
    }' "$BENCH_RESULTS"
}
