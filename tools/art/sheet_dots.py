# SPDX-License-Identifier: GPL-2.0-or-later
"""The five 20x20 halftone dot tiles: colour 13 on 0, dot area shrinking from nearly full to small.

Tile 0 is the whole square with only its four corner pixels cut away, each in the lightest grey, so
that a band of them reads as the solid colour it blends into. Tiles 1 to 4 are round dots drawn
pixel by pixel as runs, row by row from the middle outwards: every dot is about 1.2 times as wide as
tall (a pixel shows that much taller than wide on the 4:3 screen), and its steps shrink evenly
towards the top, bottom and sides, which end in flat runs instead of one-pixel bumps. Inside them
the dots are shaded as balls lit from the upper left like everything in the show: white out to the
rim where they face the light, and three greys in crescents one inside the other across the lower
right, darkest at the rim, so that the dots read as round at their real size and not as flat discs.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, GREY_DARK, GREY_LIGHT, GREY_MID, WHITE

SIZE = 20
# Half-widths of the dots' rows, from the middle row outwards, and where the dot's middle lies (the
# column left of which its left half ends, and its middle row, or for an even number of rows the
# row under the middle). A dot of an odd number of rows mirrors about its middle row, one of an even
# number about the line between its two middle rows. Each dot lies a little down and right of the
# tile's middle, by about half its crescents' depth, so that the white it keeps is centred.
DOT_ROWS = {
    1: ([9, 9, 9, 8, 8, 7, 6, 4], True, 11, 11),      # 18 x 15
    2: ([8, 8, 8, 7, 6, 5, 3], True, 11, 11),         # 16 x 13
    3: ([6, 6, 5, 4, 3], False, 11, 11),              # 12 x 10
    4: ([4, 4, 3, 2], True, 11, 11),                  # 8 x 7
}


# The light comes from the upper left, as everywhere in the show, and the dots are lit as balls. The
# shade is what the dot would leave uncovered if it were moved towards the light: a copy of the dot
# shifted by an offset keeps the dot's own evenly stepped outline, so the greys end in even steps
# too, in a crescent that grows from nothing where the rim turns side-on to the light to its full
# depth at the lower right. Three such crescents, each shifted further, lie one inside the other:
# the darkest grey at the rim, the middle one inside it, the light one inside that, so the ball
# turns away from the light in steps a viewer sees at a glance. White is the lightest entry the dots
# may take, so there is no highlight above it: the lit side reads by contrast, white out to the rim,
# against a crescent that covers nearly a third of the dot. Each band lists its offsets; a pixel is
# in the band when every copy moved by them misses it. The smaller the dot, the shallower its
# crescents, so that its white keeps flat runs at its ends.
SHADES = {
    1: ((GREY_DARK, ((1, 1),)), (GREY_MID, ((2, 2),)), (GREY_LIGHT, ((3, 3), (2, 4)))),
    2: ((GREY_DARK, ((1, 1),)), (GREY_MID, ((2, 2),)), (GREY_LIGHT, ((3, 3), (2, 4)))),
    3: ((GREY_DARK, ((1, 1),)), (GREY_MID, ((2, 2),)), (GREY_LIGHT, ((3, 2), (2, 3)))),
    4: ((GREY_DARK, ((1, 1),)), (GREY_MID, ((2, 2),))),
}
# The greys from the darkest to white.
RAMP = (GREY_DARK, GREY_MID, GREY_LIGHT, WHITE)


def _dot_mask(k):
    halves, odd, middle_x, middle_y = DOT_ROWS[k]
    mask = [[False] * SIZE for _ in range(SIZE)]
    for j, half in enumerate(halves):
        rows = {middle_y - j, middle_y + j} if odd else {middle_y - 1 - j, middle_y + j}
        for y in rows:
            for x in range(middle_x - half, middle_x + half):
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

    def inside(x, y):
        return 0 <= x < SIZE and 0 <= y < SIZE and mask[y][x]

    def shade(x, y):
        for grey, shifts in SHADES[k]:
            if not any(inside(x + dx, y + dy) for dx, dy in shifts):
                return grey
        return WHITE

    for y in range(SIZE):
        for x in range(SIZE):
            if mask[y][x]:
                tile.put(x, y, shade(x, y))
    # Where the rim steps in on the upper right, the crescent would start with a lone dark pixel at
    # the top of a step: it takes the shade of the lighter pixels below and beside it instead.
    for y in range(SIZE - 1):
        for x in range(1, SIZE):
            own, below, left = tile.get(x, y), tile.get(x, y + 1), tile.get(x - 1, y)
            if mask[y][x] and mask[y + 1][x] and mask[y][x - 1] and RAMP.index(own) < min(RAMP.index(below), RAMP.index(left)):
                tile.put(x, y, RAMP[min(RAMP.index(below), RAMP.index(left))])
    return tile
