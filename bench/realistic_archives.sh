#!/usr/bin/env bash
# Downloads, once, the Debian package archives that make the half of the realistic bundle that does
# not compress (bench/realistic_files.py): about 510 MB of .deb files as the mirror serves them, from
# a fixed list of large packages, into FOLDER. A folder that already holds them is left as it is.
#   bench/realistic_archives.sh FOLDER
set -euo pipefail
folder=$1
packages=(blender-data chromium firefox-esr fonts-noto-cjk g++-12 gcc-12 golang-1.19-go inkscape libllvm15
          libreoffice-core libstd-rust-dev openjdk-17-jdk-headless)
mkdir -p "$folder"
cd "$folder"
[ "$(find . -name '*.deb' | wc -l)" -ge "${#packages[@]}" ] && exit 0
apt-get update -qq
apt-get download -qq "${packages[@]}"
