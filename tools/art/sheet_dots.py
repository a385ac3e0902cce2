# SPDX-License-Identifier: GPL-2.0-or-later
"""The five 20x20 halftone dot tiles: colour 13 on 0, dot area shrinking from nearly full to small.

Tile 0 is the whole square with only its four corner pixels cut away, each in the lightest grey, so
that a band of them reads as the solid colour it blends into. Tiles 1 to 4 are round dots drawn
pixel by pixel as runs, row by row from the middle outwards: every dot is about 1.2 times as wide as
tall (a pixel shows that much taller than wide on the 4:3 screen), and its steps shrink evenly
towards the top, bottom and sides, which end in flat runs instead of one-pixel bumps. Their
outlines stay as they are; inside them the dots are shaded as balls lit from the upper left like
everything in the show: white where they face the light, and three greys in crescents one inside
the other across the lower right, darkest at the rim, so that the dots read as round at their real
size and not as flat discs.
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


# The light comes from the upper left, as everywhere in the show, and the dots are lit as balls. The
# shade is what the dot would leave uncovered if it were moved towards the light: a copy of the dot
# shifted by an offset keeps the dot's own evenly stepped outline, so the greys end in even steps
# too, in a crescent that grows from nothing where the rim turns side-on to the light to its full
# depth at the lower right. Three such crescents, each shifted further, lie one inside the other:
# the darkest grey at the rim, the middle one inside it, the light one inside that, so the ball
# turns away from the light in steps a viewer sees at a glance. On the lit side the rim's outermost
# pixels, where the ball turns side-on, are the light grey: an edge that turns instead of a cut-out
# disc, and it keeps the white (which the wipe reads) centred on the dot. Each band lists its
# offsets; a pixel is in the band when every copy moved by them misses it. The smaller the dot, the
# fewer and shallower its crescents (the smallest keeps only the dark rim), so that its white keeps
# flat runs at its ends and stays centred.
SHADES = {
    1: ((GREY_DARK, ((1, 1),)), (GREY_MID, ((1, 2),)), (GREY_LIGHT, ((2, 2),))),
    2: ((GREY_DARK, ((1, 1),)), (GREY_MID, ((1, 2),)), (GREY_LIGHT, ((2, 2),))),
    3: ((GREY_DARK, ((1, 1),)), (GREY_MID, ((2, 1), (1, 2)))),
    4: ((GREY_DARK, ((1, 1),)),),
}
# The greys from the darkest to white.
RAMP = (GREY_DARK, GREY_MID, GREY_LIGHT, WHITE)
# The lit side's rim: where a copy moved this far away from the light misses the pixel.
LIT_RIM = (1, 1)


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

    def shade(x, y):
        for grey, shifts in SHADES[k]:
            if not any(white(x + dx, y + dy) for dx, dy in shifts):
                return grey
        if not white(x - LIT_RIM[0], y - LIT_RIM[1]):
            return GREY_LIGHT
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
