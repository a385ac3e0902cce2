# SPDX-License-Identifier: GPL-2.0-or-later
"""The big font: 41 glyphs of 15x17 pixels, bold rounded letters bevelled with entries 21..25.

Each glyph is a set of pen strokes (lines, elliptic arcs and the squarish arcs of the round letters:
flat sides, corners that step round evenly, never a point at the top or the bottom) drawn with a
round pen. A pixel belongs to the glyph when its centre lies within the pen radius of a stroke; it
is then shaded by where it lies in its stroke, as a bevel lit from the upper left (see _shade), so the letters look raised and
read at a glance on any of the backgrounds the text scenes put behind them. Colour 0 is left where
the glyph is not (transparent).

Stems are placed on whole pixel coordinates and bars on half coordinates: with the pen radius below
that gives 4-pixel stems and 3-pixel bars, which is what fits three bars and two counters in 17 rows.
"""

import math

from sheet_canvas import Canvas
from sheet_palette import BLACK, FONT_SHADES

CELL_W, CELL_H = 15, 17
PEN = 1.8
# The pen is wider than tall, so that stems are a pixel heavier than bars.
PEN_X = 2.1

# Design lines: stems at L, R, bars at T, M, B; C is the middle of the glyph for round shapes, and a
# centred stem stands at CS, half a pixel left of it, so that it is as heavy as the others.
L, R, C, CS = 2.5, 12.5, 7.5, 7.0
T, M, B = 2.5, 8.5, 14.5



def line(x0, y0, x1, y1):
    return [(x0, y0), (x1, y1)]


def arc(cx, cy, rx, ry, a0, a1, steps=None):
    """Elliptic arc from angle a0 to a1 in degrees (0 = right, 90 = down: screen coordinates)."""
    steps = steps or max(4, int(abs(a1 - a0) / 10))
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def squarish_arc(cx, cy, rx, ry, a0, a1, steps=None, squareness=None):
    """An arc of a squarish oval: a superellipse, flat along its sides and rounded in its corners,
    so that round letters keep the straight letters' stems and bars and step evenly round."""
    steps = steps or max(8, int(abs(a1 - a0) / 5))
    e = squareness or SQUARENESS
    points = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        c, s = math.cos(a), math.sin(a)
        points.append((cx + rx * math.copysign(abs(c) ** e, c),
                       cy + ry * math.copysign(abs(s) ** e, s)))
    return points


# 2 / the superellipse's exponent: below 1 the oval turns squarer.
SQUARENESS = 0.8


# The round letters fill all 15 columns (the writer leaves room between them); the zero is a column
# narrower on each side and rounder, so that it never reads as the letter.
def _oval(rx=5.5, squareness=None):
    return [squarish_arc(C, M, rx, 6.0, 0, 360, 96, squareness)]


GLYPHS = {
    "a": [line(L, B, L, 7.5), arc(C, 7.5, R - C, 5.0, 180, 360), line(R, 7.5, R, B), line(L, 9.5, R, 9.5)],
    "b": [line(L, T, L, B), line(L, T, 8.5, T) + arc(8.5, 5.5, 3.0, 3.0, 270, 450)[1:] + [(L, M)],
          line(L, M, 9.0, M) + arc(9.0, 11.5, 3.0, 3.0, 270, 450)[1:] + [(L, B)]],
    "c": [squarish_arc(C, M, 5.5, 6.0, 330, 30)],
    "d": [line(L, T, L, B), line(L, T, 6.5, T) + squarish_arc(6.5, M, 13.0 - 6.5, 6.0, 270, 450)[1:] + [(L, B)]],
    "e": [line(L, T, L, B), line(L, T, R, T), line(L, M, 10.5, M), line(L, B, R, B)],
    "f": [line(L, T, L, B), line(L, T, R, T), line(L, M, 10.5, M)],
    "g": [squarish_arc(C, M, 5.5, 6.0, 325, 0), line(C + 5.5, M, 8.5, M)],
    "h": [line(L, T, L, B), line(R, T, R, B), line(L, M, R, M)],
    "i": [line(CS, T, CS, B), line(4.0, T, 10.0, T), line(4.0, B, 10.0, B)],
    "j": [line(R, T, R, 10.5) + arc(C, 10.5, R - C, 4.0, 0, 180)[1:], line(7.5, T, R, T)],
    "k": [line(L, T, L, B), line(R, T, 4.5, 9.0), line(6.5, 7.5, R, B)],
    "l": [line(L, T, L, B), line(L, B, R, B)],
    "m": [line(L, B, L, T), line(L, T, C, 9.5), line(C, 9.5, R, T), line(R, T, R, B)],
    "n": [line(L, B, L, T), line(L, T, R, B), line(R, B, R, T)],
    "o": _oval(),
    "p": [line(L, T, L, B), line(L, T, 8.5, T) + arc(8.5, 6.0, R - 8.5, 3.5, 270, 450)[1:] + [(L, 9.5)]],
    "q": _oval(),
    "r": [line(L, T, L, B), line(L, T, 8.5, T) + arc(8.5, 6.0, R - 8.5, 3.5, 270, 450)[1:] + [(L, 9.5)],
          line(7.5, 9.5, R, B)],
    "s": [squarish_arc(C, 5.5, 5.5, 3.0, 340, 90) + squarish_arc(C, 11.5, 5.5, 3.0, 270, 520)[1:]],
    "t": [line(L - 0.5, T, R + 0.5, T), line(CS, T, CS, B)],
    "u": [line(L, T, L, 9.5) + arc(C, 9.5, R - C, 5.0, 180, 0)[1:] + [(R, T)]],
    "v": [line(L - 0.5, T, C, B), line(C, B, R + 0.5, T)],
    "w": [line(2.0, T, 4.5, B), line(4.5, B, C, 7.5), line(C, 7.5, 10.5, B), line(10.5, B, 13.0, T)],
    "x": [line(L, T, R, B), line(R, T, L, B)],
    "y": [line(L, T, CS, M), line(R, T, CS, M), line(CS, M, CS, B)],
    "z": [line(L, T, R, T), line(R, T, L, B), line(L, B, R, B)],
    "-": [line(4.0, M, 11.0, M)],
    ".": [line(CS, 13.0, CS + 0.5, 13.0)],
    "!": [line(CS, T, CS, 9.0), line(CS, 13.5, CS + 0.5, 13.5)],
    "<": [line(L - 1.0, M, R + 1.0, M), line(7.0, 3.0, L - 1.0, M), line(L - 1.0, M, 7.0, 14.0)],
    ">": [line(L - 1.0, M, R + 1.0, M), line(8.0, 3.0, R + 1.0, M), line(R + 1.0, M, 8.0, 14.0)],
    "0": _oval(4.5, 0.7),
    "1": [line(CS, T, CS, B), line(3.5, 5.5, CS, T), line(3.5, B, 10.5, B)],
    "2": [arc(C, 6.0, 4.5, 3.5, 200, 380) + [(L, B)], line(L, B, R, B)],
    "3": [squarish_arc(C, 5.5, 5.0, 3.0, 200, 450) + squarish_arc(C, 11.5, 5.0, 3.0, 270, 520)[1:]],
    "4": [line(9.5, T, 9.5, B), line(9.5, T, L, 11.0), line(L, 11.0, R + 0.5, 11.0)],
    "5": [line(R, T, L, T), line(L, T, L, 7.5), line(L, 7.5, 6.0, 7.0) + arc(7.0, 10.7, 5.0, 3.8, 255, 510)[1:]],
    "6": [squarish_arc(C, M, 5.0, 6.0, 310, 150), squarish_arc(C, 11.0, 5.0, 3.5, 0, 360, 72)],
    "7": [line(L, T, R, T), line(R, T, 5.5, B)],
    "8": [squarish_arc(C, 5.5, 4.5, 3.0, 0, 360, 72), squarish_arc(C, 11.5, 5.0, 3.0, 0, 360, 72)],
    "9": [squarish_arc(C, M, 5.0, 6.0, 130, -30), squarish_arc(C, 6.0, 5.0, 3.5, 0, 360, 72)],
    "+": [line(CS, 3.5, CS, 13.5), line(2.0, M, 12.0, M)],
}

# The cell order of the font's three bands; the space cell (band 1, cell 15) stays empty.
BANDS = ("abcdefghijklmnop", "qrstuvwxyz-.!<> ", "0123456789+")
BAND_ROWS = (77, 95, 113)
CELL_PITCH = 16


def _nearest(px, py, paths):
    """Distance and offset vector from the nearest stroke axis to the point."""
    best = (1e9, 0.0, 0.0)
    for path in paths:
        for (x0, y0), (x1, y1) in zip(path, path[1:]):
            vx, vy = x1 - x0, y1 - y0
            length2 = vx * vx + vy * vy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * vx + (py - y0) * vy) / length2))
            dx, dy = (px - (x0 + t * vx)) * PEN / PEN_X, py - (y0 + t * vy)
            d = math.hypot(dx, dy)
            if d < best[0]:
                best = (d, dx, dy)
    return best


# The "q"'s tail, set over its oval: a two-pixel diagonal in even one-pixel steps out past the oval
# to the cell's corner.
TAILS = {"q": [(y - 2, y) for y in range(11, 17)] + [(y - 1, y) for y in range(11, 16)]}

# The bevel, lit from the upper left. A stroke's outermost pixels on the top and left are its
# lightest shade, and the row inside them too, so each stroke has a broad lit face; the outermost
# pixels on the bottom and right are one shade darker, a lip that still stands out from the dark
# crimson, black, purple and dark faces the pages cross (no darker shade does on the hidden part's
# purple), and just inside that lip lies the shadow face, dark, darkest in the inner corners turned
# away from the light. A pixel between the lit edge and the lip on a diagonal's steps takes the
# lip's shade, so that diagonals keep the weight of the straight strokes; what is left of the body
# (a bar's middle row among it) is the mid shade.
LIT_EDGE, LIT_FACE, BODY, SHADOW_LIP, SHADOW_FACE, SHADOW_CORNER = (
    FONT_SHADES[4], FONT_SHADES[4], FONT_SHADES[2], FONT_SHADES[3], FONT_SHADES[1], FONT_SHADES[0])
BETWEEN = SHADOW_LIP


def _outside(inside, x, y):
    return (x, y) not in inside


def _lit_edge(inside, x, y):
    """A pixel of the glyph with transparency on its left or above it."""
    return (x, y) in inside and (_outside(inside, x - 1, y) or _outside(inside, x, y - 1))


def _shadow_edge(inside, x, y):
    """A pixel of the glyph with transparency only on its right or below it."""
    return ((x, y) in inside and not _lit_edge(inside, x, y)
            and (_outside(inside, x + 1, y) or _outside(inside, x, y + 1)))


def _shade(inside, x, y):
    if _lit_edge(inside, x, y):
        return LIT_EDGE
    if _shadow_edge(inside, x, y):
        return SHADOW_LIP
    left, above = _lit_edge(inside, x - 1, y), _lit_edge(inside, x, y - 1)
    right, below = _shadow_edge(inside, x + 1, y), _shadow_edge(inside, x, y + 1)
    lit = left or above
    if lit and not (right or below):
        return LIT_FACE
    if not lit:
        return SHADOW_CORNER if right and below else SHADOW_FACE if right or below else BODY
    # Lit on one side, shaded on the other: a bar's middle row is its body, a diagonal's step is not.
    return BODY if above and below and not (left or right) else BETWEEN


def glyph_shape(ch):
    """The pixels of a glyph: those whose centre lies within the pen of one of its strokes."""
    paths = GLYPHS[ch]
    inside = set()
    for y in range(CELL_H):
        for x in range(CELL_W):
            if _nearest(x + 0.5, y + 0.5, paths)[0] <= PEN:
                inside.add((x, y))
    inside.update(TAILS.get(ch, ()))
    return inside


def make_glyph(ch):
    glyph = Canvas(CELL_W, CELL_H, BLACK)
    inside = glyph_shape(ch)
    for x, y in inside:
        glyph.put(x, y, _shade(inside, x, y))
    return glyph


def draw_font(sheet):
    for band, top in zip(BANDS, BAND_ROWS):
        for k, ch in enumerate(band):
            if ch != " ":
                sheet.paste(CELL_PITCH * k, top, make_glyph(ch))
