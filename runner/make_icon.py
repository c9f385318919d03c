#!/usr/bin/env python3
"""Draws the program's icon, Kestrova.ico: one group of 16, 24, 32, 48, 64, 96, 128 and 256 pixel
images at 32 bits per pixel (the 256 one PNG-compressed, the rest as DIBs), and the same drawing
at 256 pixels as the PNG the about page shows. Run it again only to change the drawing:
python3 runner/make_icon.py runner/Kestrova.ico verdane/views/tools/assets/images/icon.png"""
import math
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 96, 128, 256]
SAMPLES = 4  # supersampling per axis


def rounded_square(x, y, r):
    # Inside a square of side 1 with corners of radius r.
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def mark(x, y):
    # A "K": the stem and the two arms.
    w = 0.075
    return (segment_distance(x, y, 0.34, 0.24, 0.34, 0.76) <= w or
            segment_distance(x, y, 0.38, 0.52, 0.68, 0.24) <= w or
            segment_distance(x, y, 0.45, 0.46, 0.70, 0.76) <= w)


def pixel(x, y):
    if not rounded_square(x, y, 0.22):
        return (0, 0, 0, 0)
    if mark(x, y):
        return (255, 255, 255, 255)
    t = (x + y) / 2  # diagonal gradient
    return (int(40 + 60 * t), int(110 - 50 * t), int(230 - 20 * t), 255)


def render(size):
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    r, g, b, a = pixel((i + (si + 0.5) / SAMPLES) / size, (j + (sj + 0.5) / SAMPLES) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
        rows.append(row)
    return rows


def dib(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + b"\0" * (mask_row * size)


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write(path, data):
    import os
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main(path, png_path=None):
    images = [(size, png(render(size)) if size == 256 else dib(render(size))) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    write(path, out)
    if png_path:
        write(png_path, images[-1][1])


if __name__ == "__main__":
    main(*sys.argv[1:3])
