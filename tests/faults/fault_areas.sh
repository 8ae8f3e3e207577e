#!/usr/bin/env bash
# Mounts (or unmounts) the small file systems that the fault tests point the launcher's temporary
# directory at: too small for the package, for the bundle, for the entries, and one read-only.
#   fault_areas.sh mount|unmount AREA_DIR
set -euo pipefail
action=$1 area=$2
declare -A sizes=([package]=128k [bundle]=1m [entries]=2560k [readonly]=64k)
case "$action" in
  mount)
    for name in "${!sizes[@]}"; do
      mkdir -p "$area/$name"
      mountpoint -q "$area/$name" && umount "$area/$name"
      options="size=${sizes[$name]}"
      [ "$name" = readonly ] && options="$options,ro"
      mount -t tmpfs -o "$options" "fault-$name" "$area/$name"
    done ;;
  unmount)
    for name in "${!sizes[@]}"; do
      mountpoint -q "$area/$name" && umount "$area/$name"
    done
    rm -rf "$area" ;;
esac
