#!/usr/bin/env bash
# Lays out, for the link cases of the removal tests, a tree holding a Unix symbolic link to a
# directory outside it with a canary file (the test lays the tree's other files itself), and a
# temporary directory holding such a link at a run's name, for the removal of dead runs. Wine shows
# such a link as a directory that carries FILE_ATTRIBUTE_REPARSE_POINT; its own CreateSymbolicLinkA
# makes nothing. (A link to a file shows in Wine as a plain file, with nothing that tells it from
# one, so it is not laid here.)
set -euo pipefail
area=$1
rm -rf "$area"
mkdir -p "$area/tree" "$area/outside/inner"
echo canary >"$area/outside/canary.txt"
echo inner >"$area/outside/inner/deep.txt"
ln -s ../outside "$area/tree/dirlink"
mkdir -p "$area/dead-runs"
ln -s ../outside "$area/dead-runs/vek1.tmp"
