#!/usr/bin/python3
"""Checks that a launcher without its resources stays small: every byte of the file that is not the
resource section's data (headers, code, data, imports, relocations) must come to at most LIMIT.

    check_launcher_size.py EXE LIMIT
"""
import os
import sys

import pefile


def code_size(path):
    pe = pefile.PE(path, fast_load=True)
    resources = sum(s.SizeOfRawData for s in pe.sections if s.Name.rstrip(b"\0") == b".rsrc")
    return os.path.getsize(path) - resources


def main():
    path, limit = sys.argv[1], int(sys.argv[2])
    size = code_size(path)
    if size > limit:
        print(f"{path}: the launcher without its resources is {size} bytes, over the limit of {limit} "
              f"({size - limit} too many): look for what the change brought into the launcher's link "
              f"(the C++ library, exceptions, printf, a larger liblzma)")
        return 1
    print(f"{path}: {size} bytes without its resources (limit {limit})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
