#!/usr/bin/python3
"""Copies the package stream out of a launcher ("PACKAGE" 105 resource) into a file, for the
benchmark's peers that read a plain .lzma stream.

    package_of.py LAUNCHER OUTPUT
"""
import shutil
import sys

import pefile


def main():
    launcher, output = sys.argv[1], sys.argv[2]
    pe = pefile.PE(launcher, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.name is None or str(kind.name) != "PACKAGE":
            continue
        for name in kind.directory.entries:
            if name.id != 105:
                continue
            data = name.directory.entries[0].data.struct
            offset, size = pe.get_offset_from_rva(data.OffsetToData), data.Size
            with open(launcher, "rb") as src, open(output, "wb") as out:
                src.seek(offset)
                left = size
                while left > 0:
                    piece = src.read(min(left, 1 << 20))
                    out.write(piece)
                    left -= len(piece)
            return 0
    sys.exit(f"{launcher}: no PACKAGE 105 resource")


if __name__ == "__main__":
    sys.exit(main())
