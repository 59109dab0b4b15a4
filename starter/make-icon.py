#!/usr/bin/env python3
"""Writes the starter's icon: one 64 x 64 image, 32-bit with alpha, as an .ico.

Usage: make-icon.py OUTPUT.ico
Drawn from a few shapes so that the build needs no image files or libraries.
"""
import math
import struct
import sys

SIZE = 64
SAMPLES = 4  # per axis, for smooth edges


def rounded_square(x, y):
    # Signed distance to a square of side 60 with corner radius 12, centred.
    half, radius = 30.0, 12.0
    qx = abs(x - 32.0) - (half - radius)
    qy = abs(y - 32.0) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def letter(x, y):
    # A bold "K": one stem and two arms, 5 px wide.
    d = min(segment(x, y, 22, 16, 22, 48),
            segment(x, y, 23, 33, 43, 16),
            segment(x, y, 29, 29, 44, 48))
    return d - 5.0


def pixel(px, py):
    r = g = b = a = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if rounded_square(x, y) > 0:
                continue
            # Warm falcon brown at the top to a deep dusk blue at the bottom.
            t = y / SIZE
            cr, cg, cb = 196 * (1 - t) + 28 * t, 98 * (1 - t) + 40 * t, 38 * (1 - t) + 92 * t
            if letter(x, y) <= 0:
                cr, cg, cb = 250, 244, 232
            r, g, b, a = r + cr, g + cg, b + cb, a + 1
    n = SAMPLES * SAMPLES
    if a == 0:
        return 0, 0, 0, 0
    return round(r / a), round(g / a), round(b / a), round(255 * a / n)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-icon.py OUTPUT.ico")
    rows = []
    for py in range(SIZE - 1, -1, -1):  # bottom-up, as the bitmap stores it
        row = bytearray()
        for px in range(SIZE):
            r, g, b, a = pixel(px, py)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    xor = b"".join(rows)
    mask = bytes(SIZE // 8 * SIZE)  # all opaque; the alpha channel decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as out:
        out.write(icon + image)


if __name__ == "__main__":
    main()
