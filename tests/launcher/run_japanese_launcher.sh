#!/usr/bin/env bash
# A name packed for the Japanese code page 932 whose second byte is that of a backslash in the
# Western one (ソフト.exe is 83 5C 83 74 83 67 2E 65 78 65): qpack packs it, and a launcher on a
# machine of that code page (a Wine process of the ja_JP locale) makes the file under that name and
# starts the setup program, which finds it whole; then nothing of the run is left. Then the same
# name is the setup program itself: the launcher cuts its path at the last backslash character,
# not at the byte 5C inside ソ, and starts it.
#   run_japanese_launcher.sh QPACK LAUNCHER_BASE PROBE WORK_DIR     (WORK_DIR inside a build tree Wine maps)
set -euo pipefail
qpack=$1 launcher=$2 probe=$3 work=$4
wine="$(cd "$(dirname "$0")/../wine" && pwd)/wine-run.sh"
rm -rf "$work" && mkdir -p "$work/in"
cp "$probe" "$work/in/setup.exe"
printf 'soft' >"$work/in/ソフト.exe"
"$qpack" create --quiet --codepage 932 --launcher "$launcher" --launch setup.exe --output "$work/japanese.exe" "$work/in"

record_windows=$("$wine" winepath -w "$work/record.txt" | tr -d '\r')
set +e
LC_ALL=ja_JP.UTF-8 PROBE_RECORD="$record_windows" "$wine" "$work/japanese.exe" /S
code=$?
set -e
[ "$code" = 1 ] || { echo "exit code $code, not 1"; exit 1; }
# The probe records the names it finds in its code page's bytes.
grep -aqF "$(printf ':\x83\x5C\x83\x74\x83\x67.exe 4 ')" "$work/record.txt" || { echo "ソフト.exe not found:"; cat -v "$work/record.txt"; exit 1; }
self=$(sed -n 's/^self [0-9]*://p' "$work/record.txt" | tr -d '\r')
directory=$(LC_ALL=ja_JP.UTF-8 "$wine" winepath -u "${self%\\setup.exe}" 2>/dev/null)
if [ -e "$directory" ]; then echo "the extraction directory $directory is still there"; exit 1; fi
echo "the launcher made ソフト.exe under code page 932 and removed $directory"

# ソフト.exe is the setup program itself.
rm -rf "$work/in" "$work/record.txt" && mkdir -p "$work/in"
cp "$probe" "$work/in/ソフト.exe"
"$qpack" create --quiet --codepage 932 --launcher "$launcher" --launch ソフト.exe --output "$work/japanese-setup.exe" "$work/in"
set +e
LC_ALL=ja_JP.UTF-8 PROBE_RECORD="$record_windows" "$wine" "$work/japanese-setup.exe" /S
code=$?
set -e
[ "$code" = 1 ] || { echo "exit code $code of the launcher whose setup program is ソフト.exe, not 1"; exit 1; }
grep -aqF "$(printf '\\\x83\x5C\x83\x74\x83\x67.exe')" "$work/record.txt" ||
  { echo "ソフト.exe did not run:"; cat -v "$work/record.txt" 2>/dev/null; exit 1; }
echo "the launcher started ソフト.exe under code page 932"
