#!/usr/bin/env bash
# cmake --install puts qpack, both launchers and the CMake function in place, and the installed
# qpack makes a launcher with its installed i686 launcher when none is named.
#   check_install.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for file in bin/qpack share/qpack/launcher-i686.exe share/qpack/launcher-x86_64.exe share/qpack/cmake/QpackLauncher.cmake \
            share/qpack/cmake/qpackConfig.cmake share/qpack/cmake/qpackConfigVersion.cmake; do
  [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
mkdir "$prefix/in" && printf 'MZ' >"$prefix/in/setup.exe"
"$prefix/bin/qpack" create --quiet --launch setup.exe --output "$prefix/out.exe" "$prefix/in"
"$prefix/bin/qpack" info "$prefix/out.exe" | grep -q 'executable: PE32, machine 0x014c'
"$prefix/bin/qpack" verify "$prefix/out.exe"
