# SPDX-License-Identifier: GPL-2.0-or-later
"""The five 20x20 halftone dot tiles: colour 13 on 0, dot area shrinking from nearly full to small.

Tile 0 is the whole square with only its four corner pixels cut away, each in the lightest grey, so
that a band of them reads as the solid colour it blends into. Tiles 1 to 4 are round dots drawn
pixel by pixel as runs, row by row from the middle outwards: every dot is about 1.2 times as wide as
tall (a pixel shows that much taller than wide on the 4:3 screen), and its steps shrink evenly
towards the top, bottom and sides, which end in flat runs instead of one-pixel bumps. One grey sits
in the inner corner of each step and nowhere else.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, GREY_LIGHT, GREY_MID, WHITE

SIZE = 20
# Half-widths of the dots' rows, from the middle row outwards. A dot of an odd number of rows has a
# middle row (row 10) and mirrors about it; one of an even number mirrors about rows 9 and 10.
DOT_ROWS = {
    1: ([10, 10, 10, 9, 9, 8, 7, 6, 4], True),    # 20 x 17
    2: ([8, 8, 8, 7, 6, 5, 3], True),              # 16 x 13
    3: ([6, 6, 5, 4, 3], False),                   # 12 x 10
    4: ([4, 4, 3, 2], True),                       # 8 x 7
}


def _dot_mask(k):
    halves, odd = DOT_ROWS[k]
    mask = [[False] * SIZE for _ in range(SIZE)]
    for j, half in enumerate(halves):
        rows = {10 - j, 10 + j} if odd else {9 - j, 10 + j}
        for y in rows:
            for x in range(SIZE // 2 - half, SIZE // 2 + half):
                mask[y][x] = True
    return mask


def make_dot_tile(k):
    tile = Canvas(SIZE, SIZE, BLACK)
    if k == 0:
        tile.fill(0, 0, SIZE - 1, SIZE - 1, WHITE)
        for x, y in ((0, 0), (SIZE - 1, 0), (0, SIZE - 1), (SIZE - 1, SIZE - 1)):
            tile.put(x, y, GREY_LIGHT)
        return tile
    mask = _dot_mask(k)

    def white(x, y):
        return 0 <= x < SIZE and 0 <= y < SIZE and mask[y][x]
    for y in range(SIZE):
        for x in range(SIZE):
            if mask[y][x]:
                tile.put(x, y, WHITE)
            elif (white(x - 1, y) or white(x + 1, y)) and (white(x, y - 1) or white(x, y + 1)):
                # The inner corner of a step: the in-between shade rounds it off.
                tile.put(x, y, GREY_MID)
    return tile
