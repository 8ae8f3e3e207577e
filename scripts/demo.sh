#!/usr/bin/env bash
# The demo: builds everything, makes the demo launcher with qpack (the demo files and, as setup.exe,
# the probe, bound into the shipped i686 launcher, or the x86_64 one with `x86_64`), lists, verifies
# and brands it (an icon, a splash picture, version strings, an execution level), then runs it
# under wine64 twice: once with arguments, printing what its setup
# program received and the launcher's exit code, and once with an empty command line, taking a
# screenshot of the splash window while it is up; then shows its version strings and icon as
# Windows reads them; last, what a person sees of a launcher made with --progress bar (its bar while
# 200 MB unpack) and --messages builtin (the box of a download cut short), in screenshots.
#   scripts/demo.sh [i686|x86_64]     (default i686)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
width=${1:-i686}
case "$width" in
  i686) build="$root/build/mingw32" ;;
  x86_64) build="$root/build/mingw64" ;;
  *) echo "usage: scripts/demo.sh [i686|x86_64]" >&2; exit 2 ;;
esac
scripts/build.sh >/dev/null
source scripts/wine-session.sh

bin="$build/bin"
wine="$root/tests/wine/wine-run.sh"
out="$root/build/demo"
mkdir -p "$out"
qpack="$root/build/native/bin/qpack"
demo="$build/demo"
launcher="$demo/demo-launcher.exe"

echo "Making the demo launcher ($width):"
echo "  qpack create --launcher launcher_base.exe --launch setup.exe --output demo-launcher.exe \\"
echo "        readme.txt license.txt app.dat setup.exe settings.ini"
(cd "$demo/bundle" && "$qpack" create --launcher "$bin/launcher_base.exe" --launch setup.exe --output "$launcher" \
  readme.txt license.txt app.dat setup.exe settings.ini)
"$qpack" list "$launcher"
"$qpack" verify "$launcher"
echo
echo "Branding it as a release engineer would (demo/make_brand_files.py draws the icon and picture):"
/usr/bin/python3 "$root/demo/make_brand_files.py" "$demo/brand"
brand=(--icon "$demo/brand/brand.ico" --splash "$demo/brand/brand.bmp" --version-info "CompanyName=Example Tools Ltd"
       --version-info "ProductName=Example Calculator" --version-info "FileDescription=Example Calculator Setup"
       --file-version 2.4.0.17 --product-version 2.4.0.0 --execution-level asInvoker)
echo "  qpack brand --icon brand.ico --splash brand.bmp --version-info \"CompanyName=Example Tools Ltd\" \\"
echo "        --version-info \"ProductName=Example Calculator\" --version-info \"FileDescription=Example Calculator Setup\" \\"
echo "        --file-version 2.4.0.17 --product-version 2.4.0.0 --execution-level asInvoker demo-launcher.exe"
"$qpack" brand --quiet "${brand[@]}" "$launcher"
"$qpack" info "$launcher" | grep -E '^(version (CompanyName|ProductName|FileVersion)|icon|splash|manifest):'
echo
# The build tree is a drive of the prefix (see tests/wine/prefix.sh); these are its Windows paths.
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
record_unix="$build/demo-setup-record.txt"
rm -f "$record_unix"
export PROBE_RECORD
PROBE_RECORD=$(windows_path "$record_unix")

# Wine would quote Unix arguments into a command line of its own: start_exact hands the launcher
# this exact one, as a shortcut or a script on Windows would.
command_line='demo-launcher.exe /S /D="C:\Program Files\Demo"'
echo "Running: $command_line"
cd "$demo"
set +e
"$wine" "$bin/start_exact.exe" "$(windows_path "$launcher")" "$command_line"
code=$?
set -e
echo "launcher exit code: $code (1 means the run sequence reached its end)"
echo "What the demo setup program recorded:"
sed 's/^/  /' "$record_unix"

# Waits (up to 5 s) for a window whose title holds TITLE, then SECONDS more, and saves the screen.
#   screenshot TITLE SECONDS FILE [convert options...]
screenshot() {
  local title=$1 seconds=$2 file=$3
  shift 3
  for _ in $(seq 1 100); do
    xwininfo -root -tree 2>/dev/null | grep -q "$title" && break
    sleep 0.05
  done
  sleep "$seconds"
  xwd -root -silent | convert xwd:- "$@" "$file"
}

echo
echo "Running: demo-launcher.exe (empty command line: splash window)"
"$wine" demo-launcher.exe &
launcher=$!
# The window is up for the fade (about a second) and the unpacking: catch it near the fade's end.
screenshot 'Quorbel Liraset Install Wizard' 0.9 "$out/splash-screenshot.png"
wait "$launcher" || true
echo "Screenshot of the screen during the splash: $out/splash-screenshot.png"

echo
echo "The launcher's version information and icon, as Windows reads them:"
"$wine" "$bin/show_file_info.exe" demo-launcher.exe 4000 &
viewer=$!
screenshot 'icon and version' 1.5 "$out/icon-screenshot.png" -crop 780x480+0+0 +repage
wait "$viewer" || true
echo "Screenshot of the icon at its sizes: $out/icon-screenshot.png"

echo
echo "What a person sees of a launcher made with --progress bar and --messages builtin:"
# 200 MB that do not compress beside the demo files, so that the unpacking takes long enough to be seen.
large="$demo/large"
rm -rf "$large" && mkdir -p "$large"
cp "$demo"/bundle/* "$large/"
{ openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 0 -nosalt </dev/zero 2>/dev/null || true; } \
  | head -c $((200 << 20)) >"$large/data.bin"
echo "  qpack create --level 0 --launch setup.exe --progress bar --messages builtin --output progress-launcher.exe FOLDER"
"$qpack" create --quiet --level 0 --launcher "$bin/launcher_base.exe" --launch setup.exe --progress bar \
  --messages builtin --output "$demo/progress-launcher.exe" "$large"
"$qpack" info "$demo/progress-launcher.exe" | grep -E '^(progress|messages):'
"$wine" progress-launcher.exe &
launcher=$!
screenshot 'Quorbel Liraset Install Wizard' 4 "$out/progress-screenshot.png" -crop 440x290+292+239 +repage
wait "$launcher" || true
rm -rf "$large"
echo "Screenshot of the progress bar while it unpacks: $out/progress-screenshot.png"

# A download cut to two thirds, started as a double-click starts it: the box says what happened.
"$qpack" package --quiet --launch setup.exe --output "$demo/demo.pkg" "$demo"/bundle/*
head -c $(( $(stat -c %s "$demo/demo.pkg") * 2 / 3 )) "$demo/demo.pkg" >"$demo/cut.pkg"
"$qpack" create --quiet --package "$demo/cut.pkg" --launcher "$bin/launcher_base.exe" --messages builtin \
  --output "$demo/damaged-launcher.exe"
rm -f "$demo/demo.pkg" "$demo/cut.pkg"
"$wine" damaged-launcher.exe &
launcher=$!
screenshot '"Setup"' 1 "$out/message-screenshot.png" -crop 420x140+302+324 +repage
# Nobody is there to press OK: the box is closed by ending the launcher.
"$wine" taskkill /f /im damaged-launcher.exe >/dev/null 2>&1 || true
wait "$launcher" || true
echo "Screenshot of the message box of a damaged download: $out/message-screenshot.png"
