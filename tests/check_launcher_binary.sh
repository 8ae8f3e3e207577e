#!/usr/bin/env bash
# Checks a built launcher executable: a Windows GUI program of the expected machine that imports
# system DLLs only (the runtime is linked in statically). The i686 launcher is large-address-aware:
# on 64-bit Windows it then has 4 GiB of address space for its image and its blocks, not 2 GiB.
#   check_launcher_binary.sh OBJDUMP EXE WIDTH     (WIDTH: i686 or x86_64)
set -euo pipefail
objdump=$1 exe=$2 width=$3
case "$width" in
  i686) format=pei-i386 ;;
  x86_64) format=pei-x86-64 ;;
  *) echo "unknown width $width"; exit 2 ;;
esac
dump=$("$objdump" -p "$exe")
allowed='^(KERNEL32|USER32|GDI32|SHELL32|ADVAPI32|ntdll|msvcrt)\.dll$'
status=0
grep -q "file format $format" <<<"$dump" || { echo "$exe: not $format"; status=1; }
grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$dump" || { echo "$exe: not a GUI program"; status=1; }
# IMAGE_FILE_LARGE_ADDRESS_AWARE is bit 0x20 of the file header's characteristics.
characteristics=$(sed -n 's/^Characteristics[[:space:]]*0x\([0-9a-f]*\)$/\1/p' <<<"$dump")
if [ "$width" = i686 ] && (( (16#$characteristics & 0x20) == 0 )); then
  echo "$exe: not large-address-aware (characteristics 0x$characteristics)"; status=1
fi
while read -r dll; do
  if ! grep -Eiq "$allowed" <<<"$dll"; then echo "$exe imports $dll, which is not a system DLL"; status=1; fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
[ "$status" = 0 ] && echo "$exe: $format GUI program, characteristics 0x$characteristics, imports: $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '\n' ' ')"
exit "$status"
