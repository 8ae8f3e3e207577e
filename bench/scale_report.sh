#!/usr/bin/env bash
# The scale benchmark's table and chart from its results (bench/scale.sh writes them; the results
# of several runs can be put together): rows of "size bundle_bytes label seconds private_KiB
# resident_KiB note", tab-separated.
#   bench/scale_report.sh RESULTS CHART.png
set -euo pipefail
results=$1 chart=$2
awk -F '\t' '
  { mb = $2 / 1e6 }
  $1 != last { printf "\nbundle %.0f MB (%.0f bytes)\n%-34s %9s %9s %13s %13s  %s\n", mb, $2, "row", "seconds", "MB/s",
                      "private MiB", "resident MiB", ""; last = $1 }
  { printf "%-34s %9.2f %9.1f %13s %13.1f  %s\n", $3, $4, ($4 > 0 ? mb / $4 : 0),
           ($5 == "-" ? "-" : sprintf("%.1f", $5 / 1024)), $6 / 1024, $7 }' "$results"

# Throughput (MB of bundle a second) of the unpacking rows, by bundle size.
data=$(mktemp)
trap 'rm -f "$data"' EXIT
for label in "launcher i686, wine64" "launcher x86_64, wine64" "qpack extract" "xz --format=lzma -dc" "tar -xJf"; do
  awk -F '\t' -v l="$label" '$3 == l { printf "%.1f %.2f\n", $2 / 1e6, $2 / 1e6 / $4 }' "$results"
  printf '\n\n'
done >"$data"
gnuplot <<GNUPLOT
set terminal pngcairo size 1000,560 font "Sans,10" noenhanced
set output "$chart"
set title "Unpacking at scale: MB of bundle a second (level 1, 64 MiB dictionary)"
set xlabel "bundle (MB, log scale)"
set ylabel "MB/s"
set logscale x
set yrange [0:*]
set grid
set key right bottom
plot "$data" index 0 using 1:2 with linespoints title "launcher i686, wine64", \
     "" index 1 using 1:2 with linespoints title "launcher x86_64, wine64", \
     "" index 2 using 1:2 with linespoints title "qpack extract", \
     "" index 3 using 1:2 with linespoints title "xz --format=lzma -dc (decode only)", \
     "" index 4 using 1:2 with linespoints title "tar -xJf (xz -1)"
GNUPLOT
echo
echo "chart: $chart"
