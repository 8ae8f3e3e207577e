#!/usr/bin/env bash
# Lays, for qpack's extract test under Wine, output folders holding links out of them: AUTHORS to a
# file beside the folder, NEWS to a file that does not exist. Wine cannot make such links itself,
# and the test replaces them, so there are several such folders, one for each run of the test that
# one CTest run may make (ctest --repeat): out-1 to out-5.
set -euo pipefail
area=$1
rm -rf "$area"
mkdir -p "$area"
echo -n victim >"$area/victim.txt"
for n in 1 2 3 4 5; do
  mkdir "$area/out-$n"
  ln -s ../victim.txt "$area/out-$n/AUTHORS"
  ln -s ../elsewhere.txt "$area/out-$n/NEWS"
done
