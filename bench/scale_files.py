#!/usr/bin/env python3
"""Writes a bundle of about TOTAL bytes as files for the scale benchmark, reproducibly.

    scale_files.py OUTPUT_FOLDER TOTAL SETUP_PROGRAM

The first entry is the largest: half of TOTAL, or when TOTAL is 300 MB or more, the larger of
300 MB and half of TOTAL. The rest is split in halves, each entry half the one before, down to 1 MiB, the last
one taking what is left; the setup program goes in fourth place as setup.exe. The entries are
filled, in order, from the Windows DLLs that Debian's wine64 and wine32 install, read one after the
other in name order, again and again as long as needed. The entry names, in bundle order, go to
standard output, one a line.
"""
import os
import sys

SOURCES = ["/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/i386-linux-gnu/wine/i386-windows"]
LARGE_ENTRY = 300_000_000
SMALLEST = 1 << 20
CHUNK = 1 << 20


def source_files():
    files = []
    for folder in SOURCES:
        if os.path.isdir(folder):
            files += sorted(os.path.join(folder, name) for name in os.listdir(folder)
                            if os.path.isfile(os.path.join(folder, name)))
    if not files:
        sys.exit("scale_files.py: no Wine DLLs found to fill the entries with")
    return files


def entry_sizes(total):
    first = total // 2 if total < LARGE_ENTRY else max(LARGE_ENTRY, total // 2)
    sizes = [first]
    left = total - first
    while left > 0:
        size = left // 2 if left // 2 >= SMALLEST else left
        sizes.append(size)
        left -= size
    return sizes


class Filler:
    """The source bytes as one endless stream."""

    def __init__(self, files):
        self.files = files
        self.index = 0
        self.current = open(files[0], "rb")

    def read(self, count):
        out = bytearray()
        while len(out) < count:
            piece = self.current.read(min(CHUNK, count - len(out)))
            if piece:
                out += piece
                continue
            self.current.close()
            self.index = (self.index + 1) % len(self.files)
            self.current = open(self.files[self.index], "rb")
        return bytes(out)


def main():
    folder, total, setup = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    filler = Filler(source_files())
    names = [f"payload_{i:02d}.bin" for i in range(len(entry_sizes(total)))]
    order = names[:3] + ["setup.exe"] + names[3:]
    sizes = dict(zip(names, entry_sizes(total)))
    for name in order:
        path = os.path.join(folder, name)
        if name == "setup.exe":
            with open(setup, "rb") as src, open(path, "wb") as out:
                out.write(src.read())
        else:
            with open(path, "wb") as out:
                left = sizes[name]
                while left > 0:
                    piece = filler.read(min(CHUNK, left))
                    out.write(piece)
                    left -= len(piece)
        print(name)


if __name__ == "__main__":
    main()
