#!/usr/bin/env bash
# Mounts (or unmounts) a 1 MiB volume for the tests of a launcher whose temporary folder's drive has
# no room: a tmpfs, which needs root, as the test machines run.
#   small_volume.sh mount|unmount DIR
set -euo pipefail
action=$1 dir=$2
mkdir -p "$dir"
if mountpoint -q "$dir"; then umount "$dir"; fi
if [ "$action" = mount ]; then
  mount -t tmpfs -o size=1m,mode=0777 qpack-small-volume "$dir"
  echo "$dir: $(df -k --output=size "$dir" | tail -n 1 | tr -d ' ') KiB"
fi
