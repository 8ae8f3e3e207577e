#!/usr/bin/env bash
# qpack's launchers read back by readers that are not ours, for both launcher builds: the resource
# table (pefile, wrestool, objdump), a rebound launcher, an Authenticode signature that
# osslsigncode verifies, a signed launcher rebound (its signature dropped with a warning), and the
# progress bar on a terminal.
#   check_bound_launchers.sh QPACK SOURCE_DIR I686_LAUNCHER X86_64_LAUNCHER OBJDUMP
set -euo pipefail
qpack=$1 source_dir=$2 objdump=$5
check="/usr/bin/python3 $source_dir/tests/resources/check_resources.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir in other
printf 'read me\n' >in/readme.txt
head -c 300000 /dev/zero | tr '\0' 'x' >in/data.bin
cp "$3" in/setup.exe
: >in/empty.dat
printf 'just one\n' >other/only.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Quorbel Test Signing" 2>/dev/null

"$qpack" package --launch setup.exe --output in.package in
"$qpack" package --launch only.txt --output other.package other
for launcher in "$3" "$4"; do
  name=$(basename "$(dirname "$(dirname "$launcher")")")
  "$qpack" create --quiet --launcher "$launcher" --launch setup.exe --output "$name.exe" in
  $check "$name.exe" in.package "$objdump"
  "$qpack" verify "$name.exe"

  "$qpack" create --quiet --launcher "$name.exe" --launch only.txt --output "$name-rebound.exe" other
  $check "$name-rebound.exe" other.package "$objdump"

  "$qpack" create --quiet --launcher "$launcher" --launch setup.exe --output "$name-signed.exe" \
    --certificate cert.pem --key key.pem --description "Quorbel Liraset Setup" in >/dev/null
  osslsigncode verify -in "$name-signed.exe" -CAfile cert.pem >verify.log 2>&1 || { cat verify.log; exit 1; }
  $check "$name-signed.exe" in.package "$objdump"
  "$qpack" verify "$name-signed.exe"

  "$qpack" create --quiet --launcher "$name-signed.exe" --launch only.txt --output "$name-unsigned.exe" other 2>warning.txt
  grep -q "was signed; binding breaks a signature" warning.txt
  $check "$name-unsigned.exe" other.package "$objdump"
  if osslsigncode verify -in "$name-unsigned.exe" -CAfile cert.pem >/dev/null 2>&1; then
    echo "$name-unsigned.exe still verifies"; exit 1
  fi
done

# On a terminal (here a pseudo-terminal from script), compression and decompression draw a bar.
script -qec "'$qpack' create --launcher '$3' --launch setup.exe --output bar.exe in" /dev/null >bar.txt
grep -q 'compressing \[#*\] 100%' bar.txt || { cat -v bar.txt; exit 1; }
script -qec "'$qpack' extract --output bar-out bar.exe" /dev/null >bar.txt
grep -q 'decompressing \[#*\] 100%' bar.txt || { cat -v bar.txt; exit 1; }
script -qec "'$qpack' create --quiet --launcher '$3' --launch setup.exe --output quiet.exe in" /dev/null >bar.txt
if grep -q 'compressing' bar.txt; then echo "--quiet drew a bar"; exit 1; fi
echo "bound, rebound, signed and unsigned launchers of both builds read back as required"
