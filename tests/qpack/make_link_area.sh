#!/usr/bin/env bash
# Lays, for qpack's extract test under Wine, an output folder holding links out of it: AUTHORS to a
# file beside the folder, NEWS to a file that does not exist. Wine cannot make such links itself.
set -euo pipefail
area=$1
rm -rf "$area"
mkdir -p "$area/out"
echo -n victim >"$area/victim.txt"
ln -s ../victim.txt "$area/out/AUTHORS"
ln -s ../elsewhere.txt "$area/out/NEWS"
