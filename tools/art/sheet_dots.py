# SPDX-License-Identifier: GPL-2.0-or-later
"""The five 20x20 halftone dot tiles: colour 13 on 0, dot area shrinking from nearly full to small.

Tile 0 is the whole square with only its four corner pixels cut away, each in the lightest grey, so
that a band of them reads as the solid colour it blends into. Tiles 1 to 4 are round dots drawn
pixel by pixel as runs, row by row from the middle outwards: every dot is about 1.2 times as wide as
tall (a pixel shows that much taller than wide on the 4:3 screen), and its steps shrink evenly
towards the top, bottom and sides, which end in flat runs instead of one-pixel bumps. Their
outlines stay as they are; inside them the dots are lit from the upper left like everything in the
show: the rim turned away from the light is a grey or two darker, deepening as it turns away (on
the two largest dots in two rings where it turns most squarely away), and the grey in the inner
corner of each step is lighter on the lit side than on the shaded one.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, GREY_DARK, GREY_LIGHT, GREY_MID, WHITE

SIZE = 20
# Half-widths of the dots' rows, from the middle row outwards. A dot of an odd number of rows has a
# middle row (row 10) and mirrors about it; one of an even number mirrors about rows 9 and 10.
DOT_ROWS = {
    1: ([10, 10, 10, 9, 9, 8, 7, 6, 4], True),    # 20 x 17
    2: ([8, 8, 8, 7, 6, 5, 3], True),              # 16 x 13
    3: ([6, 6, 5, 4, 3], False),                   # 12 x 10
    4: ([4, 4, 3, 2], True),                       # 8 x 7
}


# The light comes from the upper left, as everywhere in the show: the dots' edges turned away from
# it by more than these (cosines against it) are shaded, in the light grey, the middle one, and on
# the largest dots in two rings.
LIGHT = (-0.6, -0.8)
SHADE_FACING, DEEP_SHADE_FACING = -0.45, -0.95
DEEP_SHADED = (1, 2)
MID_SHADE_FACING = -0.7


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
    halves, odd = DOT_ROWS[k]
    centre_x, centre_y = SIZE / 2, SIZE / 2 + (0.5 if odd else 0.0)
    radius_x, radius_y = halves[0], len(halves) - (0.5 if odd else 0.0)

    def white(x, y):
        return 0 <= x < SIZE and 0 <= y < SIZE and mask[y][x]

    def facing(x, y):
        """How squarely the dot's edge at pixel (x, y) faces the light."""
        nx, ny = (x + 0.5 - centre_x) / radius_x, (y + 0.5 - centre_y) / radius_y
        n = (nx * nx + ny * ny) ** 0.5 or 1.0
        return (nx * LIGHT[0] + ny * LIGHT[1]) / n

    def ring(x, y):
        """1 for the dot's outermost pixels, 2 for those just inside them, 0 deeper in."""
        for width in (1, 2):
            if any(not white(x + dx, y + dy) for dx in range(-width, width + 1)
                   for dy in range(-width, width + 1) if abs(dx) + abs(dy) <= width):
                return width
        return 0
    for y in range(SIZE):
        for x in range(SIZE):
            if mask[y][x]:
                # The rim turned away from the light is darker the more squarely it turns away; on
                # the larger dots, where it turns away most, in two rings.
                light, depth = facing(x, y), ring(x, y)
                if k in DEEP_SHADED and light < DEEP_SHADE_FACING and depth:
                    tile.put(x, y, GREY_DARK if depth == 1 else GREY_MID)
                elif light < SHADE_FACING and depth == 1:
                    tile.put(x, y, GREY_MID if light < MID_SHADE_FACING else GREY_LIGHT)
                else:
                    tile.put(x, y, WHITE)
            elif (white(x - 1, y) or white(x + 1, y)) and (white(x, y - 1) or white(x, y + 1)):
                # The inner corner of a step: the in-between shade rounds it off, lighter on the
                # side the light comes from.
                tile.put(x, y, GREY_LIGHT if facing(x, y) > 0 else GREY_DARK)
    # A flat end the shade reaches into is shaded all along, so that the light grey ends flat too
    # and leaves no one-pixel bump of it beside the shade.
    right = max(x for x in range(SIZE) if any(mask[y][x] for y in range(SIZE)))
    bottom = max(y for y in range(SIZE) if any(mask[y]))
    for end in ([(right, y) for y in range(SIZE) if mask[y][right]], [(x, bottom) for x in range(SIZE) if mask[bottom][x]]):
        if any(tile.get(x, y) != WHITE for x, y in end):
            for x, y in end:
                if tile.get(x, y) == WHITE:
                    tile.put(x, y, GREY_LIGHT)
    return tile
