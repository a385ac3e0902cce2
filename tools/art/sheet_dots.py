# SPDX-License-Identifier: GPL-2.0-or-later
"""The five 20x20 halftone dot tiles: colour 13 on 0, dot area shrinking from nearly full to small.

Tile 0 is the whole square with only its four corner pixels cut away, each in the lightest grey, so
that a band of them reads as the solid colour it blends into. Tiles 1 to 4 are round dots drawn
pixel by pixel as runs, row by row from the middle outwards: every dot is about 1.2 times as wide as
tall (a pixel shows that much taller than wide on the 4:3 screen), and its steps shrink evenly
towards the top, bottom and sides, which end in flat runs instead of one-pixel bumps. Their
outlines stay as they are; inside them the dots are lit from the upper left like everything in the
show: a shallow crescent of shade, the middle grey at the rim and the light grey inside it, grows
across the lower right, and the grey in the inner corner of each step is the light one on the lit
side and one darker than the rim beside it on the shaded one (the darkest at the lower right).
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


# The light comes from the upper left, as everywhere in the show. The shade is what the dot would
# leave uncovered if it were moved towards the light: a copy of the dot shifted by an offset keeps
# the dot's own evenly stepped outline, so the greys end in even steps too. A pixel is shaded when
# every copy of a band misses it; copies moved straight left and straight up leave a crescent that
# grows from nothing where the rim turns side-on to the light to its full depth at the lower right.
# From the rim inwards: the middle grey, then the light one; the darkest grey rounds off the steps
# just outside them. The shade stays shallow so that the white (which the wipe reads) stays centred.
# On the two smallest dots the light grey reaches a pixel less far up, so that their right ends stay
# flat runs of white.
SHADES = {
    1: ((GREY_MID, ((1, 0), (0, 1))), (GREY_LIGHT, ((2, 0), (0, 2)))),
    2: ((GREY_MID, ((1, 0), (0, 1))), (GREY_LIGHT, ((2, 0), (0, 2)))),
    3: ((GREY_MID, ((1, 0), (0, 1))), (GREY_LIGHT, ((2, 0), (0, 1)))),
    4: ((GREY_MID, ((1, 0), (0, 1))), (GREY_LIGHT, ((2, 0), (0, 1)))),
}
LIGHT = (-0.6, -0.8)
# One grey darker than each shade, for the inner corners of the steps on the shaded side.
LIGHTNESS = (GREY_DARK, GREY_MID, GREY_LIGHT, WHITE)
DARKER = {WHITE: GREY_LIGHT, GREY_LIGHT: GREY_MID, GREY_MID: GREY_DARK, GREY_DARK: GREY_DARK}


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

    def white(x, y):
        return 0 <= x < SIZE and 0 <= y < SIZE and mask[y][x]

    def shade(x, y):
        for grey, shifts in SHADES[k]:
            if not any(white(x + dx, y + dy) for dx, dy in shifts):
                return grey
        return WHITE
    for y in range(SIZE):
        for x in range(SIZE):
            if mask[y][x]:
                tile.put(x, y, shade(x, y))
            elif (white(x - 1, y) or white(x + 1, y)) and (white(x, y - 1) or white(x, y + 1)):
                # The inner corner of a step: an in-between grey rounds it off, the light one on the
                # side the light comes from, one darker than the rim beside it on the shaded side.
                if (x + 0.5 - centre_x) * LIGHT[0] + (y + 0.5 - centre_y) * LIGHT[1] > 0:
                    tile.put(x, y, GREY_LIGHT)
                else:
                    rim = [shade(x + dx, y + dy) for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))
                           if white(x + dx, y + dy)]
                    tile.put(x, y, DARKER[max(rim, key=LIGHTNESS.index)])
    # A flat end the shade leaves less than three whites of is shaded all along, so that the white
    # ends in a flat run too and not in a bump of a pixel or two.
    right = max(x for x in range(SIZE) if any(mask[y][x] for y in range(SIZE)))
    bottom = max(y for y in range(SIZE) if any(mask[y]))
    for end in ([(right, y) for y in range(SIZE) if mask[y][right]], [(x, bottom) for x in range(SIZE) if mask[bottom][x]]):
        if sum(tile.get(x, y) == WHITE for x, y in end) < 3:
            for x, y in end:
                if tile.get(x, y) == WHITE:
                    tile.put(x, y, GREY_LIGHT)
    return tile
