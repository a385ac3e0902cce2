#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes an indexed PNG enlarged by a whole factor as an RGB PNG, for looking at the art.

    tools/art/preview.py INPUT OUTPUT [FACTOR] [x0 y0 x1 y1]

The optional inclusive rectangle crops the picture before enlarging it.
"""

import cli
from indexed_png import read, write_rgb


def main(argv=None):
    ap = cli.parser(__doc__)
    ap.add_argument("input", help="an indexed PNG")
    ap.add_argument("output", help="the RGB PNG to write")
    ap.add_argument("factor", nargs="?", type=int, default=3, help="whole-pixel enlargement (default: 3)")
    ap.add_argument("rect", nargs="*", type=int, metavar="x0 y0 x1 y1", help="crop to this inclusive rectangle first")
    args = ap.parse_args(argv)
    if args.rect and len(args.rect) != 4:
        ap.error("the rectangle takes four numbers: x0 y0 x1 y1")
    if args.factor < 1:
        ap.error("the factor is a whole number from 1")
    src, dst, factor = args.input, args.output, args.factor
    picture = read(src)
    x0, y0, x1, y1 = args.rect if args.rect else (0, 0, picture.width - 1, picture.height - 1)
    rows = []
    for row in picture.rgb_rows()[y0:y1 + 1]:
        wide = bytearray()
        for x in range(x0, x1 + 1):
            wide += row[3 * x:3 * x + 3] * factor
        rows += [bytes(wide)] * factor
    write_rgb(dst, (x1 - x0 + 1) * factor, (y1 - y0 + 1) * factor, rows)


if __name__ == "__main__":
    main()
