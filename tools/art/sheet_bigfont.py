# SPDX-License-Identifier: GPL-2.0-or-later
"""The big font: 41 glyphs of 15x17 pixels, heavy square-cut letters in polished metal, 21..25.

One design idea runs through every glyph. Each is built on the pixel grid from upright stems five
pixels wide and bars three rows tall (the stroke contrast of a broad pen held flat), and from
slanted strokes as heavy as the stems. Wherever the outline turns a corner of the letter, both of
its sides long, the corner is cut at 45 degrees by three pixels, and every inside corner of a
counter is filled by one: the round letters become octagons, and the square letters keep square
stroke ends, so the letters read as cut from one plate. Shapes that could be taken for one
another are told apart by that rule's few exceptions: the 5 keeps its square top left against the
S, the zero is narrower than the O and slashed, the 1 has a flag and the I two bars, the B a
straight back against the pinched 8.

The shading is polished metal lit from the upper left (see _shade): the outermost pixels all round
are the lightest shade, a bright rim that keeps the letters' edge on every ground the pages cross,
the deep blue of the hidden part's faces among them, where the next shade would fade; inside it the
face mirrors a bright sky in its upper half and a dark horizon across the middle, with a glint just
under the horizon, as chrome lettering of the time did, and a dark shadow runs just inside the
right and bottom edges, so the letters stand raised. The band is the same on every glyph: across its
rows the shadow gives way to the horizon and the glint, and where a slanted stroke leaves a stem
near the band the counter's one-pixel tip is closed, so that the band crosses a diagonal as whole
runs and not as a scatter of outline and shadow pixels. Colour 0 is left where the glyph is not
(transparent).
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, FONT_SHADES

CELL_W, CELL_H = 15, 17

# The design lines: the letters stand on rows 1..15; bars at the top, middle and bottom; stems at
# the left and right of a full-width letter.
TOP, MID, BOT = (1, 3), (7, 9), (13, 15)
FIRST_ROW, LAST_ROW = 1, 15
LEFT, RIGHT = (0, 4), (10, 14)
# A corner of the outline is cut when both sides that meet in it are at least this long; shorter
# sides are stroke ends, which stay square.
CORNER_SIDE = 6
CUT = 3


def rect(x0, x1, y0, y1):
    return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}


def stem(xs, y0=FIRST_ROW, y1=LAST_ROW):
    return rect(xs[0], xs[1], y0, y1)


def bar(ys, x0=0, x1=CELL_W - 1):
    return rect(x0, x1, ys[0], ys[1])


def slant(x0, y0, x1, y1, width=5):
    """A slanted stroke, width pixels across in every row, its left side running from (x0, y0) to
    (x1, y1) in even steps."""
    pixels = set()
    for y in range(y0, y1 + 1):
        left = x0 + ((x1 - x0) * (y - y0) * 2 + (y1 - y0)) // (2 * (y1 - y0))
        pixels |= rect(left, left + width - 1, y, y)
    return pixels


def union(*parts):
    shape = set()
    for part in parts:
        shape |= part
    return shape


# Each glyph: its strokes, and where its corners break the rule: keep (corners left square) and
# cuts (x, y of the corner pixel, the direction it faces, the size) of other sizes than the rule's;
# slits, where its one-pixel gaps round the band are its shape and stay open.
def _glyph(strokes, keep=(), cuts=(), slits=False):
    return strokes, tuple(keep), tuple(cuts), slits


GLYPHS = {
    "a": _glyph(union(stem(LEFT), stem(RIGHT), bar(TOP), bar((8, 10))), cuts=[(0, 1, "tl", 5), (14, 1, "tr", 5)]),
    "b": _glyph(union(stem(LEFT), bar(TOP, 0, 12), bar(MID, 0, 12), bar(BOT, 0, 13), stem((9, 13), 1, 8),
                      stem(RIGHT, 8, 15)), keep=[(0, 1), (0, 15)]),
    "c": _glyph(union(stem(LEFT), bar(TOP), bar(BOT), stem(RIGHT, 1, 5), stem(RIGHT, 11, 15))),
    "d": _glyph(union(stem(LEFT), bar(TOP, 0, 12), bar(BOT, 0, 12), stem(RIGHT)), keep=[(0, 1), (0, 15)],
                cuts=[(14, 1, "tr", 5), (14, 15, "br", 5)]),
    "e": _glyph(union(stem(LEFT), bar(TOP, 0, 13), bar(MID, 0, 11), bar(BOT, 0, 13))),
    "f": _glyph(union(stem(LEFT), bar(TOP, 0, 13), bar(MID, 0, 11))),
    "g": _glyph(union(stem(LEFT), bar(TOP), bar(BOT), stem(RIGHT, 1, 5), stem(RIGHT, 7, 15), bar(MID, 7, 14))),
    "h": _glyph(union(stem(LEFT), stem(RIGHT), bar(MID))),
    "i": _glyph(union(stem((5, 9)), bar(TOP, 2, 12), bar(BOT, 2, 12))),
    "j": _glyph(union(stem((9, 13)), bar(TOP, 4, 13), bar(BOT, 0, 13), stem((0, 4), 10, 15))),
    "k": _glyph(union(stem(LEFT), slant(9, 1, 4, 8, 6), slant(4, 8, 9, 15, 6))),
    "l": _glyph(union(stem(LEFT), bar(BOT, 0, 13))),
    "m": _glyph(union(stem((0, 3)), stem((11, 14)), slant(1, 1, 5, 10, 4), slant(10, 1, 6, 10, 4))),
    "n": _glyph(union(stem(LEFT), stem(RIGHT), slant(1, 1, 9, 15, 5))),
    "o": _glyph(union(stem(LEFT), stem(RIGHT), bar(TOP), bar(BOT)),
                cuts=[(0, 1, "tl", 4), (14, 1, "tr", 4), (0, 15, "bl", 4), (14, 15, "br", 4)]),
    "p": _glyph(union(stem(LEFT), bar(TOP, 0, 13), bar(MID, 0, 13), stem(RIGHT, 1, 9)), keep=[(0, 1)]),
    "q": _glyph(union(stem(LEFT), stem(RIGHT), bar(TOP), bar(BOT, 0, 11), slant(8, 11, 12, 16, 3)),
                cuts=[(0, 1, "tl", 4), (14, 1, "tr", 4), (0, 15, "bl", 4)]),
    "r": _glyph(union(stem(LEFT), bar(TOP, 0, 13), bar(MID, 0, 13), stem(RIGHT, 1, 9), slant(6, 9, 10, 15, 5)),
                keep=[(0, 1)]),
    "s": _glyph(union(bar(TOP), stem(LEFT, 1, 9), bar(MID), stem(RIGHT, 7, 15), bar(BOT), stem(RIGHT, 1, 4),
                      stem(LEFT, 12, 15))),
    "t": _glyph(union(bar(TOP), stem((5, 9)))),
    "u": _glyph(union(stem(LEFT), stem(RIGHT), bar(BOT)), cuts=[(0, 15, "bl", 4), (14, 15, "br", 4)]),
    "v": _glyph(union(slant(0, 1, 5, 15, 5), slant(10, 1, 5, 15, 5))),
    # The W's inner strokes stand apart from its stems down through the band, in one-pixel slits that
    # cross it whole (closed, they would leave an H), and meet in one stroke down to the notch.
    "w": _glyph(union(stem((0, 3)), stem((11, 14)), slant(5, 6, 1, 15, 4), slant(6, 6, 10, 15, 4), rect(7, 7, 10, 11))
                - rect(4, 4, 6, 9) - rect(10, 10, 6, 9), slits=True),
    "x": _glyph(union(slant(0, 1, 9, 15, 6), slant(9, 1, 0, 15, 6))),
    "y": _glyph(union(stem(LEFT, 1, 9), stem(RIGHT, 1, 9), bar(MID), stem((5, 9), 7, 15))),
    "z": _glyph(union(bar(TOP), bar(BOT), slant(9, 4, 0, 12, 6))),
    "-": _glyph(bar((6, 10), 3, 11)),
    ".": _glyph(rect(5, 9, 12, 15)),
    "!": _glyph(union(stem((5, 9), 1, 10), rect(5, 9, 13, 15))),
    "<": _glyph(union(bar(MID, 2, 14), slant(7, 1, 0, 8, 5), slant(0, 8, 7, 15, 5))),
    ">": _glyph(union(bar(MID, 0, 12), slant(3, 1, 10, 8, 5), slant(10, 8, 3, 15, 5))),
    "0": _glyph(union(stem((1, 4)), stem((10, 13)), bar(TOP, 1, 13), bar(BOT, 1, 13), slant(8, 4, 5, 12, 2)),
                cuts=[(1, 1, "tl", 4), (13, 1, "tr", 4), (1, 15, "bl", 4), (13, 15, "br", 4)]),
    "1": _glyph(union(stem((6, 10)), slant(5, 1, 1, 5, 5), bar(BOT, 2, 13)), keep=[(10, 1)]),
    "2": _glyph(union(bar(TOP), stem(RIGHT, 1, 9), bar(MID), stem(LEFT, 7, 15), bar(BOT), stem(LEFT, 1, 4))),
    "3": _glyph(union(bar(TOP), bar(MID, 4, 14), bar(BOT), stem(RIGHT), stem(LEFT, 1, 4), stem(LEFT, 12, 15))),
    "4": _glyph(union(stem(LEFT, 1, 9), bar(MID, 0, 14), stem((9, 13))), keep=[(0, 9)]),
    "5": _glyph(union(bar(TOP), stem(LEFT, 1, 8), bar((6, 8), 0, 13), stem(RIGHT, 6, 15), bar(BOT),
                      stem(LEFT, 12, 15)), keep=[(0, 1), (0, 8)]),
    "6": _glyph(union(stem(LEFT), bar(TOP), bar(MID), bar(BOT), stem(RIGHT, 7, 15))),
    "7": _glyph(union(bar(TOP), slant(9, 3, 4, 15, 5), stem(RIGHT, 1, 4))),
    "8": _glyph(union(stem((2, 5), 1, 9), stem((9, 12), 1, 9), bar(TOP, 2, 12), bar(MID), bar(BOT),
                      stem(LEFT, 7, 15), stem(RIGHT, 7, 15)), cuts=[(2, 1, "tl", 2), (12, 1, "tr", 2)]),
    "9": _glyph(union(stem(RIGHT), bar(TOP), bar(MID), bar(BOT), stem(LEFT, 1, 9))),
    "+": _glyph(union(bar(MID, 1, 13), stem((5, 9), 3, 13))),
}

# The cell order of the font's three bands; the space cell (band 1, cell 15) stays empty.
BANDS = ("abcdefghijklmnop", "qrstuvwxyz-.!<> ", "0123456789+")
BAND_ROWS = (77, 95, 113)
CELL_PITCH = 16

DIRECTIONS = {"tl": (-1, -1), "tr": (1, -1), "bl": (-1, 1), "br": (1, 1)}


def _run(shape, x, y, step, side):
    """How far the outline runs from (x, y) along step with transparency on side."""
    n = 0
    while (x, y) in shape and (x + side[0], y + side[1]) not in shape:
        n, x, y = n + 1, x + step[0], y + step[1]
    return n


def _corners(shape):
    """The outline's corners that are corners of the letter: (x, y, direction) where both sides
    meeting there run at least CORNER_SIDE pixels."""
    found = []
    for x, y in shape:
        for name, (dx, dy) in DIRECTIONS.items():
            if (x + dx, y) in shape or (x, y + dy) in shape:
                continue
            if (_run(shape, x, y, (-dx, 0), (0, dy)) >= CORNER_SIDE
                    and _run(shape, x, y, (0, -dy), (dx, 0)) >= CORNER_SIDE):
                found.append((x, y, name))
    return found


def _cut(shape, x, y, name, size):
    dx, dy = DIRECTIONS[name]
    for i in range(size):
        for j in range(size - i):
            shape.discard((x - dx * i, y - dy * j))


def _fill_inside_corners(shape):
    """Fills each inside corner of a counter by one pixel: a pixel outside the glyph with the glyph
    on two neighbouring sides, where both sides run on at least two pixels and the counter is at
    least four pixels across and down (a narrower one would close up)."""
    fills = set()
    for y in range(FIRST_ROW, LAST_ROW + 1):
        for x in range(CELL_W):
            if (x, y) in shape:
                continue
            for dx, dy in DIRECTIONS.values():
                if ((x + dx, y) in shape and (x, y + dy) in shape and (x + dx, y - dy) in shape
                        and (x - dx, y + dy) in shape and (x - dx, y) not in shape and (x, y - dy) not in shape
                        and (x - 3 * dx, y) not in shape and (x, y - 3 * dy) not in shape):
                    fills.add((x, y))
    return shape | fills


def _close_slivers(shape):
    """Closes the one-pixel-wide tips of counters in the rows round the horizon: where a slanted
    stroke leaves a stem, such a tip would put a lone outline pixel inside the band."""
    for y in BAND_ROWS_AROUND:
        for x in range(1, CELL_W - 1):
            if (x, y) not in shape and (x - 1, y) in shape and (x + 1, y) in shape:
                shape.add((x, y))
    return shape


def _glyph_parts(ch):
    """The glyph's pixels, and those of them that fill a counter's inside corners."""
    strokes, keep, cuts, slits = GLYPHS[ch]
    shape = {(x, y) for x, y in strokes if 0 <= x < CELL_W and 0 <= y < CELL_H}
    special = {(x, y) for x, y, _, _ in cuts}
    corners = [c for c in _corners(shape) if (c[0], c[1]) not in set(keep) | special]
    for x, y, name in corners:
        _cut(shape, x, y, name, CUT)
    for x, y, name, size in cuts:
        _cut(shape, x, y, name, size)
    filled = _fill_inside_corners(shape)
    fills = filled - shape
    return (filled if slits else _close_slivers(filled)), fills


def glyph_shape(ch):
    return _glyph_parts(ch)[0]


# The outline is the lightest shade all round: the lit edge and the lip turned away alike.
LIT_EDGE = LIP = FONT_SHADES[4]
# The face by row: a bright sky, fading as it nears the horizon, the dark horizon across the middle
# rows, the glint just under it, and the ground below.
HORIZON = 8
# The band's rows (the horizon and the glint under it) and the rows round it, where no counter
# may end in a one-pixel tip.
BAND = range(HORIZON - 1, HORIZON + 2)
GLINT_ROW = HORIZON + 1
BAND_ROWS_AROUND = range(HORIZON - 3, HORIZON + 4)
SKY, SKY_LOW, HORIZON_SHADE, GLINT, GROUND = (
    FONT_SHADES[4], FONT_SHADES[3], FONT_SHADES[2], FONT_SHADES[4], FONT_SHADES[3])
# The shadow just inside the right and bottom edges, darker under the horizon.
SHADOW_HIGH, SHADOW_LOW = FONT_SHADES[1], FONT_SHADES[0]


def _outside(shape, x, y):
    return (x, y) not in shape


def _lit_edge(shape, x, y):
    return (x, y) in shape and (_outside(shape, x - 1, y) or _outside(shape, x, y - 1))


def _lip(shape, x, y):
    return ((x, y) in shape and not _lit_edge(shape, x, y)
            and (_outside(shape, x + 1, y) or _outside(shape, x, y + 1)))


def _face(y):
    if y < HORIZON - 1:
        return SKY if y < HORIZON - 3 else SKY_LOW
    if y == HORIZON - 1 or y == HORIZON:
        return HORIZON_SHADE
    if y == GLINT_ROW:
        return GLINT
    return GROUND


def _shade(shape, x, y):
    if _lit_edge(shape, x, y):
        return LIT_EDGE
    if _lip(shape, x, y):
        return LIP
    beside_lit = _lit_edge(shape, x - 1, y) or _lit_edge(shape, x, y - 1)
    before_lip = _lip(shape, x + 1, y) or _lip(shape, x, y + 1)
    # Across the horizon the shadow keeps only its upright line inside the right edge, and the glint
    # runs unbroken to the edge: a shadow under a slanted stroke's step would break the band.
    in_shadow = before_lip if y not in BAND else y != GLINT_ROW and _lip(shape, x + 1, y)
    if in_shadow and not beside_lit:
        return SHADOW_HIGH if y < HORIZON else SHADOW_LOW
    return _face(y)


def make_glyph(ch):
    glyph = Canvas(CELL_W, CELL_H, BLACK)
    shape, fills = _glyph_parts(ch)
    # The shading follows the strokes as drawn, not the fills of the counters' inside corners: a
    # stem's shadow line and lip run on straight past the corner where a bar or a slant joins it,
    # instead of stopping a row short or stepping in by one, and the fill is rim.
    strokes = shape - fills
    for x, y in shape:
        glyph.put(x, y, LIT_EDGE if (x, y) in fills else _shade(strokes, x, y))
    # Under the band, where a stem's shadow line meets a bar's or a corner's cut, it would end in a
    # lone dark pixel inside the ground: the ground runs on over it.
    for y in range(GLINT_ROW + 1, LAST_ROW):
        for x in range(1, CELL_W - 1):
            left, own, right = glyph.get(x - 1, y), glyph.get(x, y), glyph.get(x + 1, y)
            if (own in (SHADOW_HIGH, SHADOW_LOW) and left == right == GROUND
                    and not (_lit_edge(shape, x, y) or _lip(shape, x, y))):
                glyph.put(x, y, GROUND)
    # Where a stem's shadow line ends one row short of the bottom bar's shadow (the bar's top lights
    # the pixel between) or of the horizon (a bar joining the stem there), it runs on into it
    # instead of leaving a dark tick.
    for y in range(FIRST_ROW + 1, LAST_ROW):
        for x in range(1, CELL_W - 1):
            dark = (SHADOW_HIGH, SHADOW_LOW)
            below = dark + ((HORIZON_SHADE,) if y == HORIZON - 2 else ())
            if (y not in BAND and glyph.get(x, y) in (SKY, SKY_LOW, GROUND) and glyph.get(x, y - 1) in dark
                    and glyph.get(x, y + 1) in below and not (_lit_edge(shape, x, y) or _lip(shape, x, y))):
                glyph.put(x, y, SHADOW_HIGH if y < HORIZON else SHADOW_LOW)
    return glyph


def draw_font(sheet):
    for band, top in zip(BANDS, BAND_ROWS):
        for k, ch in enumerate(band):
            if ch != " ":
                sheet.paste(CELL_PITCH * k, top, make_glyph(ch))
