#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Makes the desktop icon from the sprite sheet's corner logo: its white plate with the first letters
drawn in black, doubled with nearest neighbour, centred on a black square.

    tools/art/make_icon.py assets/sprite_sheet.png dist/retrace.png
"""

import cli
from indexed_png import read, write_rgb

# The logo's white plate, inclusive, in sprite sheet coordinates (its leaning edge reaches column 28
# of the logo).
BLOCK_X0, BLOCK_X1 = 247, 275
BLOCK_Y0, BLOCK_Y1 = 0, 16
FACTOR = 2
SIZE = 64


def main(argv=None):
    ap = cli.parser(__doc__)
    ap.add_argument("sheet", nargs="?", default=cli.repo_path("assets", "sprite_sheet.png"),
                    help="the sprite sheet to take the logo from (default: assets/sprite_sheet.png)")
    ap.add_argument("output", nargs="?", default=cli.repo_path("dist", "retrace.png"),
                    help="the icon to write (default: dist/retrace.png)")
    args = ap.parse_args(argv)
    sheet = read(args.sheet)
    rows = sheet.rgb_rows()
    block_w = (BLOCK_X1 - BLOCK_X0 + 1) * FACTOR
    block_h = (BLOCK_Y1 - BLOCK_Y0 + 1) * FACTOR
    left = (SIZE - block_w) // 2
    top = (SIZE - block_h) // 2
    icon = []
    for y in range(SIZE):
        row = bytearray(SIZE * 3)
        sy = (y - top) // FACTOR + BLOCK_Y0
        if top <= y < top + block_h:
            for x in range(left, left + block_w):
                sx = (x - left) // FACTOR + BLOCK_X0
                row[3 * x:3 * x + 3] = rows[sy][3 * sx:3 * sx + 3]
        icon.append(bytes(row))
    write_rgb(args.output, SIZE, SIZE, icon)


if __name__ == "__main__":
    main()
