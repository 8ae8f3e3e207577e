#!/usr/bin/env bash
# The scale benchmark's table and chart from its results (bench/scale.sh writes them; the results
# of several runs can be put together, docs/scale-before.tsv holding the figures of the launcher
# before its unpacking pipeline): rows of "size bundle_bytes label seconds private_KiB resident_KiB
# note", tab-separated. Rows of the same size are shown together, in the order given. Draws
# PREFIX-peers.png and PREFIX-sliced.png.
#   bench/scale_report.sh PREFIX RESULTS...
set -euo pipefail
prefix=$1
shift
awk -F '\t' '
  { mb = $2 / 1e6; key = $1; if (!(key in seen)) { order[++n] = key; seen[key] = 1 }
    rows[key] = rows[key] sprintf("%-38s %9.2f %9.1f %13s %13s  %s\n", $3, $4, ($4 > 0 ? mb / $4 : 0),
      ($5 == "-" ? "-" : sprintf("%.1f", $5 / 1024)), ($6 == 0 ? "-" : sprintf("%.1f", $6 / 1024)), $7)
    size[key] = sprintf("bundle %.0f MB (%.0f bytes)", mb, $2) }
  END { for (i = 1; i <= n; i++) {
          printf "\n%s\n%-38s %9s %9s %13s %13s\n%s", size[order[i]], "row", "seconds", "MB/s", "private MiB",
                 "resident MiB", rows[order[i]] } }' "$@"

# Throughput (MB of bundle a second) of the unpacking rows, by bundle size, each label a line, in
# two charts of a question each: the launcher against its peers, and one stream against slices.
peers=("launcher i686, to setup start" "launcher x86_64, to setup start" "decoder x86_64, wine64 (floor)"
       "launcher x86_64, wine64 (before)" "xz --format=lzma -dc" "tar -xJf"
       "launcher i686 zstd, to setup start" "launcher x86_64 zstd, to setup start" "zstd -d")
sliced=("launcher i686, to setup start" "launcher x86_64, to setup start" "launcher i686 sliced, to setup start"
        "launcher x86_64 sliced, to setup start" "xz -T2 -d, blocks of 64 MiB" "7zz x -mmt2, chunks of 64 MiB")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# draw CHART TITLE LABEL...: the chart of the rows of those labels, from the results given.
draw() {
  local chart=$1 title=$2 plot="" index=0 label points style
  shift 2
  : >"$data/points"
  for label in "$@"; do
    points=$(awk -F '\t' -v l="$label" '$3 == l && $4 > 0 { printf "%.1f %.2f\n", $2 / 1e6, $2 / 1e6 / $4 }' "${results[@]}" | sort -n)
    [ -n "$points" ] || continue
    printf '%s\n\n\n' "$points" >>"$data/points"
    style="linespoints"
    case "$label" in *before*) style="linespoints dashtype 2" ;; esac
    plot+="${plot:+, }\"$data/points\" index $index using 1:2 with $style title \"$label\""
    index=$((index + 1))
  done
  gnuplot <<GNUPLOT
set terminal pngcairo size 1100,560 font "Sans,10" noenhanced
set output "$chart"
set title "$title"
set xlabel "bundle (MB, log scale)"
set ylabel "MB of bundle a second"
set logscale x
set yrange [0:*]
set grid
set key outside right
plot $plot
GNUPLOT
  echo "chart: $chart"
}

results=("$@")
echo
draw "$prefix-peers.png" "The launcher against its peers: to the setup program's start (LZMA level 1, 64 MiB dictionary; Zstandard at its default level)" "${peers[@]}"
draw "$prefix-sliced.png" "One stream against slices decoded side by side, and the peers' multi-threaded decoders" "${sliced[@]}"
