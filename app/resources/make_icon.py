#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
"""Draws the player's icon, icon-SIZE.png for the hicolor sizes below.

Run once by hand (plain Python, no extra modules); the results are committed,
built into the player and installed into the hicolor icon theme. The icon
repeats the skin's look: a silver body with soft edges, the dark display
strip and a blue play key.
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4
HERE = os.path.dirname(os.path.abspath(__file__))


def rounded_rect_cover(x, y, left, top, right, bottom, radius):
    """1 inside the rounded rectangle, 0 outside (point sample)."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return 1.0 if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom else 0.0


def in_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((x, y), a, b), side((x, y), b, c), side((x, y), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def shade(u, v):
    """Colour (r, g, b, a) at a point of the unit square, straight alpha."""
    if not rounded_rect_cover(u, v, 0.04, 0.10, 0.96, 0.90, 0.14):
        return (0, 0, 0, 0)
    # Brushed silver body, lighter at the top.
    base = 226 - 60 * (v - 0.10) / 0.80 + 6 * math.sin(u * 90.0)
    colour = (base, base + 2, base + 6)
    if rounded_rect_cover(u, v, 0.10, 0.56, 0.90, 0.78, 0.04):
        colour = (41, 46, 49)
        if 0.16 <= u <= 0.84 and 0.655 <= v <= 0.685:
            colour = (110, 190, 255)   # the lit position track
    if rounded_rect_cover(u, v, 0.10, 0.17, 0.48, 0.50, 0.07):
        colour = (60, 110, 225)        # the play key
        if in_triangle(u, v, (0.22, 0.24), (0.22, 0.43), (0.39, 0.335)):
            colour = (245, 247, 250)
    for i, height in enumerate((0.10, 0.22, 0.16, 0.27, 0.12)):
        x0 = 0.56 + i * 0.07
        if x0 <= u <= x0 + 0.045 and 0.47 - height <= v <= 0.47:
            colour = (50, 88, 218)    # level bars
    return (colour[0], colour[1], colour[2], 255)


def render(size):
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = shade((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3] > 0:
                pixel = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                pixel = [0, 0, 0]
            row += bytes([max(0, min(255, int(c))) for c in pixel] + [round(alpha)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


def main():
    for size in SIZES:
        out = os.path.join(HERE, "icon-%d.png" % size)
        with open(out, "wb") as f:
            f.write(png(size, render(size)))
        print(out, os.path.getsize(out), "bytes")


if __name__ == "__main__":
    sys.exit(main())
