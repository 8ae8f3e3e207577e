#!/usr/bin/python3
"""Writes the files a release engineer brands a launcher with, for the demo and the branding tests:

    make_brand_files.py FOLDER

brand.ico (a 16 x 16 and a 32 x 32 bitmap image at 32 bits, and a 256 x 256 PNG image) and
brand.bmp (a 24-bit picture of 320 x 160: a green-to-blue gradient with a white band, easy to tell
from the launcher's own on a screen).
"""
import os
import struct
import sys
import zlib


def bitmap_icon_image(size, colour):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(struct.pack('<I', colour | 0xFF000000) for _ in range(size * size))
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + pixels + mask


def png_image(size):
    rows = b''.join(b'\0' + b''.join(bytes([x % 256, (x + y) % 256, 0x80, 0xFF]) for x in range(size))
                    for y in range(size))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def icon_file():
    images = [(16, bitmap_icon_image(16, 0x2080C0)), (32, bitmap_icon_image(32, 0xC08020)), (256, png_image(256))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b''.join(data for _, data in images)


def splash_file(width=320, height=160):
    row_size = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):  # bottom-up
        row = bytearray()
        for x in range(width):
            if 60 <= y < 80:
                row += b'\xf0\xf0\xf0'
            else:
                row += bytes([(255 * x) // width, (255 * y) // height, 0x30])
        rows.append(bytes(row) + bytes(row_size - len(row)))
    pixels = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, 0, 2834, 2834, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'brand.ico'), 'wb') as out:
        out.write(icon_file())
    with open(os.path.join(folder, 'brand.bmp'), 'wb') as out:
        out.write(splash_file())


if __name__ == '__main__':
    main()
