#!/usr/bin/env python3
"""Writes an indexed PNG enlarged by a whole factor as an RGB PNG, for looking at the art.

    tools/art/preview.py INPUT OUTPUT [FACTOR] [x0 y0 x1 y1]

The optional inclusive rectangle crops the picture before enlarging it.
"""

import sys

from indexed_png import read, write_rgb


def main():
    src, dst = sys.argv[1], sys.argv[2]
    factor = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    picture = read(src)
    x0, y0, x1, y1 = ((int(v) for v in sys.argv[4:8]) if len(sys.argv) > 7
                      else (0, 0, picture.width - 1, picture.height - 1))
    rows = []
    for row in picture.rgb_rows()[y0:y1 + 1]:
        wide = bytearray()
        for x in range(x0, x1 + 1):
            wide += row[3 * x:3 * x + 3] * factor
        rows += [bytes(wide)] * factor
    write_rgb(dst, (x1 - x0 + 1) * factor, (y1 - y0 + 1) * factor, rows)


if __name__ == "__main__":
    main()
