#!/usr/bin/env bash
# Makes, for the splash's responsiveness test, a launcher that takes a while to unpack: the probe as
# setup.exe beside 200 MB that do not compress (several seconds of writing the package file, decoding,
# extracting and deleting), bound into the build's launcher with the native qpack.
#   make_large_launcher.sh QPACK LAUNCHER_BASE PROBE OUTPUT
set -euo pipefail
qpack=$1 launcher=$2 probe=$3 output=$4
work=$(mktemp -d "$(dirname "$output")/large-launcher-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
cp "$probe" "$work/in/setup.exe"
# The same bytes every time: a keystream of a fixed key (openssl ends on the closed pipe).
size=$((200 << 20))
{ openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 0 -nosalt </dev/zero 2>/dev/null || true; } \
  | head -c "$size" >"$work/in/data.bin"
[ "$(stat -c %s "$work/in/data.bin")" = "$size" ]
"$qpack" create --quiet --level 0 --launcher "$launcher" --launch setup.exe --output "$output" "$work/in"
