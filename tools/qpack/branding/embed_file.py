#!/usr/bin/env python3
"""Writes a C++ header holding a file's bytes as an array: embed_file.py NAME INPUT OUTPUT."""
import sys

name, source, target = sys.argv[1:4]
data = open(source, "rb").read()
rows = [", ".join(str(b) for b in data[i:i + 24]) for i in range(0, len(data), 24)]
with open(target, "w", encoding="ascii") as out:
    out.write("// Written by embed_file.py from %s.\n#pragma once\n\n" % source.rsplit("/", 1)[-1])
    out.write("constexpr unsigned char %s[] = {\n    %s};\n" % (name, ",\n    ".join(rows)))
