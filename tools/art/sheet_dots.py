"""The five 20x20 halftone dot tiles: colour 13 on 0, dot area shrinking from nearly full to small.

Each tile is the dot of a halftone screen: a disc centred in the tile, rendered by supersampling so
that pixels on its rim get the grey between black and the dot colour that matches their coverage.
Tile 0 is a disc larger than the tile, clipped by it, so only its four corners are cut away and a row
of such tiles blends into solid colour 13 with small dark diamonds where four tiles meet.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, GREY_DARK, GREY_MID, GREY_LIGHT, WHITE, base_palette

SIZE = 20
# Disc radii in pixels; covered fractions about 0.96, 0.79, 0.50, 0.27, 0.11. Tile 1 just touches
# the edges of its square, so a row of them reads as a row of touching discs.
RADII = (12.6, 10.0, 8.0, 5.9, 3.7)
SUBSAMPLES = 8


def _coverage(px, py, radius):
    centre = SIZE / 2
    inside = 0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            x = px + (sx + 0.5) / SUBSAMPLES - centre
            y = py + (sy + 0.5) / SUBSAMPLES - centre
            if x * x + y * y <= radius * radius:
                inside += 1
    return inside / (SUBSAMPLES * SUBSAMPLES)


def _shade(coverage):
    """The entry among black, the three greys and the dot colour nearest to the covered brightness."""
    palette = base_palette()
    target = coverage * palette[WHITE][0]
    return min((BLACK, GREY_DARK, GREY_MID, GREY_LIGHT, WHITE), key=lambda e: (abs(palette[e][0] - target), e))


def make_dot_tile(k):
    tile = Canvas(SIZE, SIZE, BLACK)
    for y in range(SIZE):
        for x in range(SIZE):
            tile.put(x, y, _shade(_coverage(x, y, RADII[k])))
    return tile
