#!/usr/bin/env python3
"""Writes the reminder icons assets/Icons/icon_small.png (24 x 24, white on clear, the
status-bar glyph) and assets/Icons/icon_large.png (128 x 128, a pastel tile with a leaf on a
round stand). Standard library only (zlib + struct); a rerun writes the same bytes:
python3 tools/make_icons.py"""

import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "Icons")


def png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def coverage(inside, x, y, samples=4):
    """Fraction of a pixel's sub-samples for which inside(u, v) holds (u, v in pixels)."""
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def leaf(cx, cy, r):
    """A leaf: the intersection of two discs, tilted 45 degrees, with its stem below."""
    def inside(u, v):
        du, dv = (u - cx) / r, (v - cy) / r
        a = (du + dv) / math.sqrt(2.0)
        b = (du - dv) / math.sqrt(2.0)
        in_leaf = (a - 0.45) ** 2 + b ** 2 < 0.8 and (a + 0.45) ** 2 + b ** 2 < 0.8
        stem = abs(du) < 0.06 and 0.35 < dv < 0.95
        return in_leaf or stem
    return inside


def stand(cx, cy, rx, ry):
    return lambda u, v: ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 < 1.0


def small_pixel(x, y):
    glyph = leaf(12.0, 10.5, 8.5)
    base = stand(12.0, 20.5, 9.0, 2.2)
    c = max(coverage(glyph, x, y), coverage(base, x, y))
    return (255, 255, 255, int(round(255 * c)))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def large_pixel(x, y):
    size = 128.0
    # A rounded tile with a soft vertical gradient from sky to mint.
    radius = 26.0
    def tile(u, v):
        qx = max(abs(u - size / 2) - (size / 2 - radius), 0.0)
        qy = max(abs(v - size / 2) - (size / 2 - radius), 0.0)
        return qx * qx + qy * qy < radius * radius
    top, bottom = (128, 178, 230, 255), (107, 194, 168, 255)
    colour = mix(top, bottom, y / (size - 1))
    c_tile = coverage(tile, x, y)
    out = mix((0, 0, 0, 0), colour, c_tile)
    c_stand = coverage(stand(64.0, 98.0, 40.0, 10.0), x, y)
    out = mix(out, (247, 242, 232, 255), c_stand * c_tile)
    c_leaf = coverage(leaf(64.0, 56.0, 34.0), x, y)
    out = mix(out, (250, 250, 246, 255), c_leaf * c_tile)
    return out


def main():
    os.makedirs(ROOT, exist_ok=True)
    png(os.path.join(ROOT, "icon_small.png"), 24, 24, small_pixel)
    png(os.path.join(ROOT, "icon_large.png"), 128, 128, large_pixel)


if __name__ == "__main__":
    main()
