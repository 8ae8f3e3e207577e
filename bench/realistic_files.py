#!/usr/bin/env python3
"""Writes a bundle of about TOTAL bytes as files, as a real installer's payload is made, reproducibly.

    realistic_files.py OUTPUT_FOLDER TOTAL SETUP_PROGRAM ARCHIVE_FOLDER [BINARY_PERCENT]

Half of TOTAL (or BINARY_PERCENT of it; 0 for a payload that does not compress at all) is binaries, which compress two to four times: the Windows DLLs and programs that
Debian's wine64 and wine32 install, each whole and once, in name order (x86_64 first), as many as
fit. The other half is data that does not compress, standing for the cabinets inside an .msi, media
and archives: the Debian package archives in ARCHIVE_FOLDER as they were downloaded (each .deb holds
compressed data), each once, in name order, the last one cut to what is left. The setup program goes
first, as setup.exe. A bundle holds files side by side: every entry keeps its source's name, an
i686 DLL whose x86_64 twin came first with "32-" before it. The entry names, in bundle order, go to
standard output, one a line.
"""
import os
import re
import shutil
import sys

BINARY_SOURCES = ["/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/i386-linux-gnu/wine/i386-windows"]
CHUNK = 1 << 20


def files_of(folders, suffix=""):
    files = []
    for folder in folders:
        if os.path.isdir(folder):
            files += sorted(os.path.join(folder, name) for name in os.listdir(folder)
                            if name.endswith(suffix) and os.path.isfile(os.path.join(folder, name)))
    return files


def copy_part(source, target, length):
    with open(source, "rb") as src, open(target, "wb") as out:
        while length > 0:
            piece = src.read(min(CHUNK, length))
            if not piece:
                break
            out.write(piece)
            length -= len(piece)


def main():
    output, total, setup, archives = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    binary_percent = int(sys.argv[5]) if len(sys.argv) > 5 else 50
    binaries = files_of(BINARY_SOURCES)
    packages = files_of([archives], ".deb")
    if not binaries or not packages:
        sys.exit("realistic_files.py: no Wine DLLs or no package archives to fill the bundle with")
    os.makedirs(output, exist_ok=True)
    shutil.copyfile(setup, os.path.join(output, "setup.exe"))
    names = ["setup.exe"]
    left = total * binary_percent // 100 - os.path.getsize(setup)
    for source in binaries:
        size = os.path.getsize(source)
        name = os.path.basename(source)
        if name in names:
            name = "32-" + name
        if size > left or name in names:
            continue
        shutil.copyfile(source, os.path.join(output, name))
        names.append(name)
        left -= size
    left = total - sum(os.path.getsize(os.path.join(output, n)) for n in names)
    for source in packages:
        if left <= 0:
            break
        length = min(os.path.getsize(source), left)
        # The mirror's names spell an epoch's colon "%3a".
        name = re.sub(r"[^A-Za-z0-9._+-]", "_", os.path.basename(source))
        copy_part(source, os.path.join(output, name), length)
        names.append(name)
        left -= length
    if left > 0:
        sys.exit(f"realistic_files.py: the package archives fall {left} bytes short of the bundle")
    print("\n".join(names))


if __name__ == "__main__":
    main()
