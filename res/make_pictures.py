#!/usr/bin/env python3
"""Draws the launcher's pictures deterministically: the splash bitmap (403 x 142, 24 bits) and
the icon file with its ten images.

Run it from anywhere; it writes res/splash.bmp and res/launcher.ico beside itself. The outputs are
committed, so a build needs no picture tools.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

SPLASH_WIDTH, SPLASH_HEIGHT = 403, 142


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def splash_pixel(x, y):
    """A setup splash: a deep blue gradient with a soft light band and a stylised emblem."""
    top, bottom = (18, 52, 110), (6, 22, 58)
    colour = lerp(top, bottom, y / (SPLASH_HEIGHT - 1))
    band = math.exp(-((y - 0.62 * SPLASH_HEIGHT - 0.12 * x) / 14.0) ** 2)
    colour = lerp(colour, (70, 140, 210), 0.35 * band)
    # Emblem: three stacked rounded squares at the left, like boxes being unpacked.
    for i, (cx, cy, r) in enumerate(((62, 50, 26), (80, 80, 22), (50, 98, 18))):
        d = max(abs(x - cx), abs(y - cy))
        if d <= r:
            shade = (236, 176, 48) if i == 0 else (248, 208, 96) if i == 1 else (200, 130, 30)
            edge = 1.0 if d < r - 2 else 0.6
            colour = lerp(colour, shade, edge)
    # Title strokes: a bar of light under where a product name would stand.
    if 130 <= x <= 360 and 58 <= y <= 61:
        colour = lerp(colour, (230, 238, 250), 0.9)
    if 130 <= x <= 290 and 72 <= y <= 74:
        colour = lerp(colour, (150, 185, 230), 0.8)
    return colour


def write_splash(path):
    row_bytes = (SPLASH_WIDTH * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in range(SPLASH_HEIGHT - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(SPLASH_WIDTH):
            r, g, b = splash_pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        pixels += row
    pixels += bytes(2)  # two trailing bytes that nothing reads
    info = struct.pack('<IiiHHIIiiII', 40, SPLASH_WIDTH, SPLASH_HEIGHT, 1, 24, 0, 0, 2834, 2834, 0, 0)
    file_header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, 'wb') as out:
        out.write(file_header + info + pixels)


# The icon images in their order in the icon file: size, bits per pixel, stored as PNG.
ICON_IMAGES = (
    (32, 8, False), (24, 8, False), (16, 8, False), (48, 24, False), (256, 32, True),
    (128, 32, False), (48, 32, False), (32, 32, False), (24, 32, False), (16, 32, False),
)


def rounded_square_distance(u, v, half, radius):
    """Signed distance (negative inside) from (u, v) to a square of half-width `half` centred at the
    origin whose corners are rounded with `radius`."""
    qx, qy = abs(u) - half + radius, abs(v) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def icon_sample(u, v):
    """The icon at (u, v) in [0, 1) x [0, 1), top-left origin: a blue tile as on the splash, holding
    a golden box with a white arrow pointing down into it. Returns (r, g, b, a) with a in 0..1."""
    x, y = u - 0.5, v - 0.5
    if rounded_square_distance(x, y, 0.47, 0.12) > 0:
        return (0, 0, 0, 0.0)
    colour = lerp((40, 96, 180), (10, 34, 86), v)
    # The box: a front face and a lighter lid.
    if -0.28 <= x <= 0.28 and 0.02 <= y <= 0.36:
        colour = lerp((236, 176, 48), (200, 130, 30), (y - 0.02) / 0.34)
    if -0.32 <= x <= 0.32 and -0.06 <= y < 0.02:
        colour = (248, 208, 96)
    # The arrow: a shaft and a head, coming down onto the lid.
    if abs(x) <= 0.06 and -0.40 <= y <= -0.16:
        colour = (244, 248, 255)
    if -0.18 <= y <= -0.02 and abs(x) <= 0.2 * (1.0 - (y + 0.18) / 0.16):
        colour = (244, 248, 255)
    return colour + (1.0,)


def icon_rgba(size):
    """The icon drawn at `size` x `size` with 4 x 4 samples a pixel: rows top-down of (r, g, b, a)."""
    samples = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = icon_sample((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(c / acc[3])) for c in acc[:3]) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def icon_palette():
    """256 colours for the 8-bit images: the 6 x 6 x 6 colour cube, then 40 greys."""
    levels = (0, 51, 102, 153, 204, 255)
    cube = [(r, g, b) for r in levels for g in levels for b in levels]
    greys = [(v, v, v) for v in (int(round(i * 255 / 41)) for i in range(1, 41))]
    return cube + greys


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], colour)))


def icon_bitmap(size, bits):
    """An icon image in the bitmap form: BITMAPINFOHEADER (height doubled), the colour table for 8
    bits, the colour pixels bottom-up, then the 1-bit mask (1 where the icon is transparent)."""
    rows = icon_rgba(size)
    info = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, bits, 0, 0, 0, 0, 0, 0)
    table = b''
    palette = icon_palette() if bits == 8 else None
    if palette:
        table = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    colour = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b, a in row:
            if bits == 32:
                line += bytes((b, g, r, a))
            elif a < 128:
                line += bytes(1 if bits == 8 else 3)
            elif bits == 8:
                line.append(nearest(palette, (r, g, b)))
            else:
                line += bytes((b, g, r))
        line += bytes(-len(line) % 4)
        colour += line
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray((size + 7) // 8)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        line += bytes(-len(line) % 4)
        mask += line
    return info + table + bytes(colour) + bytes(mask)


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def icon_png(size):
    """The icon as a PNG: 8 bits per channel, with alpha."""
    raw = b''.join(b'\0' + bytes(c for pixel in row for c in pixel) for row in icon_rgba(size))
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) + png_chunk(b'IDAT', zlib.compress(raw, 9))
            + png_chunk(b'IEND', b''))


def write_icon(path):
    images = [icon_png(size) if png else icon_bitmap(size, bits) for size, bits, png in ICON_IMAGES]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits, _), image in zip(ICON_IMAGES, images):
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, bits, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as out:
        out.write(directory + b''.join(images))


if __name__ == '__main__':
    write_splash(os.path.join(HERE, 'splash.bmp'))
    write_icon(os.path.join(HERE, 'launcher.ico'))
