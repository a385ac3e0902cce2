#!/usr/bin/env python3
"""Writes an 8-bit indexed PNG enlarged by a whole factor as an RGB PNG, for looking at the art.

    tools/art/preview.py INPUT OUTPUT [FACTOR] [x0 y0 x1 y1]

The optional inclusive rectangle crops the picture before enlarging it.
"""

import sys

from sheet_png import read_indexed, write_rgb


def main():
    src, dst = sys.argv[1], sys.argv[2]
    factor = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    width, height, _, pixels, palette = read_indexed(src)
    x0, y0, x1, y1 = (int(v) for v in sys.argv[4:8]) if len(sys.argv) > 7 else (0, 0, width - 1, height - 1)
    out_w, out_h = (x1 - x0 + 1) * factor, (y1 - y0 + 1) * factor
    rgb = bytearray()
    for y in range(y0, y1 + 1):
        row = bytearray()
        for x in range(x0, x1 + 1):
            row += bytes(palette[pixels[y * width + x]]) * factor
        rgb += bytes(row) * factor
    write_rgb(dst, out_w, out_h, rgb)


if __name__ == "__main__":
    main()
