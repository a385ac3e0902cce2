"""The five 20x20 halftone dot tiles: colour 13 on 0, dot area shrinking from nearly full to small.

Each tile is the dot of a halftone screen: a disc centred in the tile, drawn 1.2 times as wide as
tall so that it shows round on the 4:3 screen, where a pixel is that much taller than wide, rendered by supersampling so
that pixels on its rim get the grey between black and the dot colour that matches their coverage.
Tile 0 is a disc larger than the tile, clipped by it, so only its four corners are cut away and a row
of such tiles blends into solid colour 13 with small dark diamonds where four tiles meet.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, GREY_DARK, GREY_MID, GREY_LIGHT, WHITE, base_palette

SIZE = 20
# Radii in pixels of discs of the area each dot covers; covered fractions about 0.96, 0.79, 0.50,
# 0.27, 0.11. Each is drawn as an ellipse of the same area, PIXEL_ASPECT times as wide as tall, no
# wider than its tile: tile 1 just touches the sides of its square, so a row of them reads as a row
# of touching discs.
RADII = (13.4, 10.0, 8.0, 5.9, 3.7)
PIXEL_ASPECT = 1.2
SUBSAMPLES = 8


def _coverage(px, py, radius):
    centre = SIZE / 2
    across = radius * PIXEL_ASPECT ** 0.5
    if radius <= SIZE / 2:
        # A dot that fits its tile stays inside it; tile 0's is meant to run over its edges.
        across = min(across, SIZE / 2)
    down = across / PIXEL_ASPECT
    inside = 0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            x = px + (sx + 0.5) / SUBSAMPLES - centre
            y = py + (sy + 0.5) / SUBSAMPLES - centre
            if (x / across) ** 2 + (y / down) ** 2 <= 1.0:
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
