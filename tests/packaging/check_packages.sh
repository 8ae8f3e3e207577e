#!/usr/bin/env bash
# qpack as a release engineer installs it: the Debian package unpacked into a fresh root (as dpkg
# would lay it out, without touching the system) and the Windows zip, both from build/dist
# (scripts/package.sh). With the installed qpack alone: its programs are stripped and say the
# package's version; its manual page renders; it makes, verifies and brands a launcher that runs under Wine; a CMake project
# finds it (find_package) and makes a branded, signed launcher in its build; the zip's qpack.exe
# makes a launcher under Wine, which runs.
#   check_packages.sh DIST_DIR WORK_DIR PROBE     (WORK_DIR inside a build tree Wine maps)
set -euo pipefail
dist=$1 work=$2 probe=$3
wine="$(cd "$(dirname "$0")/../wine" && pwd)/wine-run.sh"
deb=$(ls "$dist"/qpack_*.deb 2>/dev/null | head -n 1)
zip=$(ls "$dist"/qpack-*-windows-*.zip 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$zip" ] || { echo "no packages in $dist: make them with scripts/package.sh"; exit 1; }
rm -rf "$work" && mkdir -p "$work/payload"
cp "$probe" "$work/payload/setup.exe"
printf 'read me\n' >"$work/payload/readme.txt"

# Runs a launcher under Wine with the probe recording; prints its exit code (as the shell gets it
# from Wine: its low byte; the suites read it whole).
run_launcher() {
  local record
  record=$("$wine" winepath -w "$work/record.txt" 2>/dev/null | tr -d '\r')
  rm -f "$work/record.txt"
  local code=0
  PROBE_RECORD="$record" PROBE_EXIT_CODE="${2:-0}" "$wine" "$1" /S >/dev/null 2>&1 || code=$?
  [ -f "$work/record.txt" ] || { echo "$1: the setup program did not run (exit $code)" >&2; exit 1; }
  echo "$code"
}

# The Debian package, unpacked into a fresh root.
dpkg-deb -x "$deb" "$work/root"
qpack="$work/root/usr/bin/qpack"
version=$(dpkg-deb -f "$deb" Version)
[ "$("$qpack" --version)" = "qpack $version" ] || { echo "qpack --version: $("$qpack" --version), not $version"; exit 1; }
file "$qpack" | grep -q ', stripped' || { echo "$qpack is not stripped: $(file "$qpack")"; exit 1; }
for launcher in launcher-i686.exe launcher-x86_64.exe launcher-zstd-i686.exe launcher-zstd-x86_64.exe; do
  [ -f "$work/root/usr/share/qpack/$launcher" ] || { echo "the package lacks share/qpack/$launcher"; exit 1; }
done
# man qpack works once installed: the page renders with its commands.
page="$work/root/usr/share/man/man1/qpack.1.gz"
MANWIDTH=100 man -l "$page" 2>/dev/null | grep -q 'qpack create --launch NAME --output FILE' ||
  { echo "man qpack does not render the manual page from $page"; exit 1; }
[ -f "$work/root/usr/share/bash-completion/completions/qpack" ] || { echo "the package lacks the bash completion"; exit 1; }
[ -f "$work/root/usr/share/doc/qpack/copyright" ] || { echo "the package lacks its copyright file"; exit 1; }
"$qpack" create --quiet --launch setup.exe --output "$work/installed.exe" "$work/payload"
"$qpack" verify --quiet "$work/installed.exe"
"$qpack" brand --quiet --version-info "ProductName=Installed Product" --exit-code setup "$work/installed.exe"
[ "$(run_launcher "$work/installed.exe" 7)" = 7 ] || { echo "the installed qpack's launcher did not pass on 7"; exit 1; }
# --codec zstd picks the installed Zstandard launcher.
"$qpack" create --quiet --codec zstd --launch setup.exe --output "$work/installed-zstd.exe" "$work/payload"
"$qpack" info "$work/installed-zstd.exe" | grep -qF 'codec: Zstandard' || { echo "the Zstandard launcher's info names no codec"; exit 1; }
[ "$(run_launcher "$work/installed-zstd.exe")" = 1 ] || { echo "the installed qpack's Zstandard launcher did not end with 1"; exit 1; }

# A CMake project that finds the installed qpack and makes its branded, signed launcher.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 30 -subj "/CN=Packaging Test" \
  -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
python3 "$(dirname "$0")/../../demo/make_brand_files.py" "$work/brand" >/dev/null
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(packaging_check NONE)
find_package(qpack $version REQUIRED)
qpack_add_launcher(product_setup FOLDER "$work/payload" LAUNCH setup.exe X64
                   ICON "$work/brand/brand.ico" SPLASH "$work/brand/brand.bmp"
                   VERSION_INFO "CompanyName=Packaging Check" "ProductName=Checked Product"
                   FILE_VERSION 3.2 EXECUTION_LEVEL asInvoker EXIT_CODE setup
                   CERTIFICATE "$work/cert.pem" KEY "$work/key.pem")
CMAKE
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_PREFIX_PATH="$work/root/usr" >"$work/project.log" 2>&1 ||
  { cat "$work/project.log"; exit 1; }
cmake --build "$work/project/build" >>"$work/project.log" 2>&1 || { cat "$work/project.log"; exit 1; }
made="$work/project/build/product_setup.exe"
info=$("$qpack" info "$made")
for line in "executable: PE32+, machine 0x8664" "version ProductName: Checked Product" "version FileVersion: 3.2.0.0" \
            "manifest: requestedExecutionLevel asInvoker" "exit code: the setup program's"; do
  grep -qF "$line" <<<"$info" || { echo "the project's launcher lacks \"$line\":"; echo "$info"; exit 1; }
done
osslsigncode verify -in "$made" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; exit 1; }
[ "$(run_launcher "$made" 42)" = 42 ] || { echo "the project's launcher did not pass on 42"; exit 1; }

# The Windows zip: its qpack.exe, under Wine, makes a launcher with the launchers beside it.
mkdir -p "$work/zip" && (cd "$work/zip" && unzip -q "$zip")
qpack_exe=$(ls "$work"/zip/*/bin/qpack.exe)
x86_64-w64-mingw32-objdump -h "$qpack_exe" | grep -q '\.debug' && { echo "$qpack_exe is not stripped"; exit 1; }
win() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
"$wine" "$(win "$qpack_exe")" create --quiet --launch setup.exe --output "$(win "$work")\\from-zip.exe" "$(win "$work/payload")"
run_launcher "$work/from-zip.exe" >/dev/null
echo "the Debian package and the Windows zip each make launchers that run; a CMake project found qpack $version"
