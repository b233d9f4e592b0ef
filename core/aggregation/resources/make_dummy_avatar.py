#!/usr/bin/env python3
"""Draws the placeholder photo of persons without a picture.

A white head-and-shoulders silhouette, centred and reaching the bottom edge,
on a uniform mid-grey (186, 186, 186) background. The image is a 300 x 300
palette PNG (bit depth 8, colour type 3) with 32 grey entries running from the
background grey to white, so that the silhouette's edges are anti-aliased
without a transparency chunk.

Usage: make_dummy_avatar.py [output.png]   (default: dummy_avatar.png beside this script)
"""

import os
import struct
import sys
import zlib

SIZE = 300
BACKGROUND = 186
LEVELS = 32
SUBSAMPLES = 4  # per axis, for edge coverage

# Head: a circle. Shoulders: the upper half of a wide ellipse whose centre
# lies below the bottom edge, so the body is cut off by the frame.
HEAD_CX, HEAD_CY, HEAD_R = 150.0, 118.0, 58.0
BODY_CX, BODY_CY, BODY_RX, BODY_RY = 150.0, 318.0, 122.0, 132.0


def inside(x, y):
    dx, dy = x - HEAD_CX, y - HEAD_CY
    if dx * dx + dy * dy <= HEAD_R * HEAD_R:
        return True
    ex, ey = (x - BODY_CX) / BODY_RX, (y - BODY_CY) / BODY_RY
    return ex * ex + ey * ey <= 1.0


def palette():
    entries = bytearray()
    for i in range(LEVELS):
        grey = round(BACKGROUND + (255 - BACKGROUND) * i / (LEVELS - 1))
        entries += bytes((grey, grey, grey))
    return bytes(entries)


def pixels():
    rows = bytearray()
    step = 1.0 / SUBSAMPLES
    total = SUBSAMPLES * SUBSAMPLES
    for y in range(SIZE):
        rows.append(0)  # filter type: none
        for x in range(SIZE):
            hits = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                        hits += 1
            rows.append(round(hits * (LEVELS - 1) / total))
    return bytes(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", header)
            + chunk(b"PLTE", palette())
            + chunk(b"IDAT", zlib.compress(pixels(), 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "dummy_avatar.png")
    with open(out, "wb") as f:
        f.write(png())


if __name__ == "__main__":
    main()
