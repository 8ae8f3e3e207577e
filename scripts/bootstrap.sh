#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine and cross-builds liblzma and libzstd
# for both MinGW targets into the build tree. Idempotent: a second run only checks and returns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/build/deps"

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 xvfb x11-utils x11-apps imagemagick
  liblzma-dev libzstd-dev googletest libgtest-dev xz-utils lzma-alone
  icoutils python3-pefile osslsigncode openssl libssl-dev softhsm2 libengine-pkcs11-openssl time bsdutils
  clang libclang-rt-14-dev
  7zip p7zip-full makeself gnuplot-nox locales lintian man-db
)

# 32-bit Windows programs (the shipped launcher) run in wine64's prefix through Wine's WoW64,
# which needs Debian's wine32 from the i386 architecture.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
packages+=(wine32:i386)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

src_list=/etc/apt/sources.list.d/project-deb-src.sources
# liblzma and libzstd for both MinGW targets (qpack.exe and the tests), their decoders alone for both
# (the launchers), and natively instrumented for the sanitizer and fuzzing build.
builds="i686-w64-mingw32 x86_64-w64-mingw32 i686-w64-mingw32-decoder x86_64-w64-mingw32-decoder sanitize"
need_src=0
for triple in $builds; do
  [ -f "$deps/$triple/lib/liblzma.a" ] && [ -f "$deps/$triple/lib/libzstd.a" ] || need_src=1
done

if [ "$need_src" = 1 ] && [ ! -f "$src_list" ]; then
  # Source entries for the same suites as the configured binary ones.
  sed -n 's/^Types: deb$/Types: deb-src/p;/^Types:/!p' /etc/apt/sources.list.d/debian.sources > "$src_list"
  missing+=(__update__)
fi

if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  pkgs=()
  for p in "${missing[@]}"; do [ "$p" = __update__ ] || pkgs+=("$p"); done
  if [ ${#pkgs[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${pkgs[@]}" >/dev/null
  fi
fi

if [ "$need_src" = 1 ]; then
  "$root/scripts/build-liblzma.sh" "$deps" $builds
  "$root/scripts/build-libzstd.sh" "$deps" $builds
fi

# A Japanese locale, for the test of a launcher run under code page 932 (Wine takes the code page
# from it), and a German one, for the failure texts in the user's interface language.
locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
locale -a 2>/dev/null | grep -qix 'de_DE.utf8' || localedef -i de_DE -f UTF-8 de_DE.UTF-8
