#!/usr/bin/env python3
"""Makes package streams of one bundle archive with LZMA encoders other than qpack's, for the tests
that check the launcher still unpacks what other tools write:

  lzma-sdk.package              the LZMA SDK's own encoder (lzma_alone e): the .lzma header with the
                                exact size, no end marker, no trailer
  liblzma-raw.package           xz's raw LZMA1 encoder (it ends its data with an end marker) behind
                                a 13-byte header written here, then the 8-byte trailer
  liblzma-raw-no-trailer.package  the same without the trailer

and bundle.archive, the bundle archive they all hold.

  make_foreign_packages.py OUTPUT_FOLDER LAUNCH_INDEX FILE...
"""
import os
import struct
import subprocess
import sys

PROPERTIES = (2 * 5 + 0) * 9 + 3  # pb 2, lp 0, lc 3
DICTIONARY = 8 << 20


def bundle_archive(files, launch_index):
    out = [b"HEN", struct.pack("<iIi", len(files), 1, launch_index)]
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path).encode("ascii")
        out += [struct.pack("<I", len(name)), name, struct.pack("<I", len(data)), data]
    return b"".join(out)


def main():
    folder, launch_index, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    bundle = bundle_archive(files, launch_index)
    archive = os.path.join(folder, "bundle.archive")
    with open(archive, "wb") as f:
        f.write(bundle)

    subprocess.run(["lzma_alone", "e", archive, os.path.join(folder, "lzma-sdk.package")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    raw = subprocess.run(["xz", "--format=raw", "--lzma1=preset=6,lc=3,lp=0,pb=2,dict=8MiB", "-c", archive],
                         check=True, stdout=subprocess.PIPE).stdout
    header = struct.pack("<BIQ", PROPERTIES, DICTIONARY, len(bundle))
    trailer = struct.pack("<II", 0, len(header) + len(raw))
    with open(os.path.join(folder, "liblzma-raw.package"), "wb") as f:
        f.write(header + raw + trailer)
    with open(os.path.join(folder, "liblzma-raw-no-trailer.package"), "wb") as f:
        f.write(header + raw)


if __name__ == "__main__":
    main()
