#!/usr/bin/env python3
"""Draws the program's window icon, assets/icon/velkor-128.png: a 128 x 128 RGBA picture of a
rail line running into a city skyline on a rounded tile. Pure Python (zlib), so that every
machine draws the same bytes:  python3 scripts/make_icon.py [out.png]"""
import math
import os
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def inside_tile(x, y):
    r = 22.0
    cx = min(max(x, r + 4), SIZE - r - 4)
    cy = min(max(y, r + 4), SIZE - r - 4)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 4 <= x <= SIZE - 4 and 4 <= y <= SIZE - 4


def colour(x, y):
    """The colour at a point inside the tile, or None outside."""
    if not inside_tile(x, y):
        return None
    horizon = 70.0
    # Sky: deep blue to dusk orange toward the horizon.
    t = max(0.0, min(1.0, y / horizon))
    sky = (int(20 + 200 * t * t), int(40 + 90 * t * t), int(110 - 40 * t))
    if y < horizon:
        # Skyline: blocks of houses and towers.
        blocks = [(14, 28, 48), (28, 40, 38), (40, 52, 56), (52, 60, 30), (76, 88, 44), (88, 104, 52), (104, 116, 40)]
        for left, right, top in blocks:
            if left <= x < right and y >= top:
                lit = (int(x) // 4 + int(y) // 5) % 3 == 0 and int(x) % 4 != 0 and int(y) % 5 > 1
                return (250, 210, 90) if lit else (28, 30, 52)
        return sky
    # Ground: green fields that darken toward the viewer.
    g = (y - horizon) / (SIZE - horizon)
    ground = (int(50 - 20 * g), int(120 - 40 * g), int(50 - 20 * g))
    # The rails converge at the vanishing point (64, horizon).
    depth = (y - horizon) / (SIZE - 4 - horizon)
    half = 4 + 44 * depth  # half the gauge at this height
    bed = 8 + 60 * depth
    dx = x - 64
    if abs(dx) <= bed:
        # Sleepers: bands spaced evenly in depth.
        z = 1.0 / max(depth, 0.02)
        sleeper = (z * 3.0) % 1.0 < 0.45 and abs(dx) <= half + 6 * depth + 2
        for rail in (-half, half):
            if abs(dx - rail) <= 1.0 + 2.5 * depth:
                return (225, 228, 235)
        if sleeper:
            return (120, 80, 45)
        return (150, 140, 125)
    return ground


def pixel(px, py):
    r = g = b = a = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if c is not None:
                r += c[0]
                g += c[1]
                b += c[2]
                a += 1
    if a == 0:
        return (0, 0, 0, 0)
    return (round(r / a), round(g / a), round(b / a), round(255 * a / (SAMPLES * SAMPLES)))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets", "icon",
                                                             "velkor-128.png")
    rows = b""
    for y in range(SIZE):
        rows += b"\x00" + bytes(v for x in range(SIZE) for v in pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
