#!/usr/bin/env bash
# A launcher made by qpack, run under wine64: the probe as setup.exe among two other files, bound
# into the launcher of the build that runs the test and branded (icon, splash picture, version
# strings, a manifest asking for asInvoker, which Wine's loader reads at the start); run with
# arguments, it must return 1, the probe must have seen its command line and every file complete,
# and the extraction directory must be gone afterwards.
#   run_bound_launcher.sh QPACK LAUNCHER PROBE WORK_DIR     (WORK_DIR inside a build tree Wine maps)
set -euo pipefail
qpack=$1 launcher=$2 probe=$3 work=$4
wine="$(cd "$(dirname "$0")/../wine" && pwd)/wine-run.sh"
rm -rf "$work" && mkdir -p "$work/in"
cp "$probe" "$work/in/setup.exe"
printf 'first file\n' >"$work/in/a-first.txt"
head -c 100000 /dev/urandom >"$work/in/z-data.bin"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
/usr/bin/python3 "$source_dir/demo/make_brand_files.py" "$work/brand"
"$qpack" create --quiet --launcher "$launcher" --launch setup.exe --output "$work/setup-bound.exe" \
  --icon "$work/brand/brand.ico" --splash "$work/brand/brand.bmp" --version-info "CompanyName=Example Tools" \
  --file-version 3.0.0.1 --execution-level asInvoker \
  "$work/in/a-first.txt" "$work/in/z-data.bin" "$work/in/setup.exe"

record_windows=$("$wine" winepath -w "$work/record.txt" | tr -d '\r')
set +e
PROBE_RECORD="$record_windows" "$wine" "$work/setup-bound.exe" /S '/D=C:\Target'
code=$?
set -e
record="$work/record.txt"
[ "$code" = 1 ] || { echo "exit code $code, not 1"; exit 1; }
grep -q '^commandline .*setup.exe" /S /D=C:\\Target$' "$record" || { echo "command line:"; cat "$record"; exit 1; }
for file in a-first.txt z-data.bin; do
  size=$(stat -c %s "$work/in/$file")
  grep -q "^file [0-9]*:$file $size " "$record" || { echo "$file not seen whole:"; cat "$record"; exit 1; }
done
grep -q '^finished 3:yes$' "$record"
# The probe's own path names the extraction directory; it must have been removed.
self=$(sed -n 's/^self [0-9]*://p' "$record" | tr -d '\r')
directory=$("$wine" winepath -u "${self%\\setup.exe}" 2>/dev/null)
if [ -e "$directory" ]; then echo "the extraction directory $directory is still there"; exit 1; fi
echo "qpack's launcher ran the probe with its command line and removed $directory"
