#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks assets/sprite_sheet.png against the layout the show reads it with; prints each failure.

    tools/art/check_sprite_sheet.py [SHEET]

Exit status 0 when every rule holds. The same rules are checked by the test suite on the embedded
bytes; this script is for the artist, to run after editing the picture.
"""

import sys

import struct

from check_report import report
import cli
from indexed_png import dac_to_rgb8, read
from sheet_palette import base_palette

FONT_CELLS = ("abcdefghijklmnop", "qrstuvwxyz-.!<> ", "0123456789+")


def check(path):
    failures = []
    with open(path, "rb") as f:
        depth, colour_type = struct.unpack(">BB", f.read(26)[24:26])
    picture = read(path)
    if (picture.width, picture.height, depth, colour_type) != (320, 200, 8, 3):
        return ["the sheet must be a 320x200 8-bit indexed picture"]
    pixels, palette = picture.samples, picture.palette
    expected = [tuple(dac_to_rgb8(v) for v in rgb) for rgb in base_palette()]
    if palette != expected:
        failures.append("PLTE is not the base palette")

    def at(x, y):
        return pixels[y * 320 + x]

    def values(x0, y0, x1, y1):
        return {at(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}

    def expect(name, got, allowed):
        if not got <= set(allowed):
            failures.append("%s: unexpected entries %s" % (name, sorted(got - set(allowed))))

    expect("whole sheet", set(pixels), range(28))
    for row in (75, 76, 94, 112, 130, 131, 199):
        expect("row %d" % row, values(0, row, 319, row), [0])
    expect("column 259 of the texture band", values(259, 132, 259, 198), [0])
    expect("texture band", values(0, 132, 258, 198), range(1, 12))
    expect("paw print", values(260, 137, 316, 197), [0, 14])
    if 14 not in values(260, 137, 316, 197):
        failures.append("paw print is empty")
    expect("right of the paw", values(317, 132, 319, 199), [0])
    expect("above the paw", values(259, 132, 319, 136), [0])
    expect("solid white block", values(194, 18, 213, 37), [13])
    expect("solid black block", values(229, 18, 248, 37), [0])
    expect("white and black areas", values(194, 0, 319, 43), [0, 13])
    logo = values(247, 0, 318, 16)
    if logo != {0, 13}:
        failures.append("corner logo must use both 0 and 13, has %s" % sorted(logo))
    expect("figure region", values(0, 0, 193, 74), range(32))
    for band_row in (0, 48):
        for frame in range(8):
            tile = values(24 * frame, band_row, 24 * frame + 23, band_row + 23)
            if len(tile) < 3 or 12 not in tile:
                failures.append("figure tile %d at row %d is flat or has no background" % (frame, band_row))
    failures += figure_faults(at)
    dot_area = values(194, 44, 319, 74)
    expect("dot tile area", dot_area, [0, 13, 17, 18, 19])
    whites = []
    for k in range(5):
        x0 = 194 + 21 * k
        whites.append(sum(at(x, y) == 13 for y in range(54, 74) for x in range(x0, x0 + 20)))
    if not (whites[0] >= 360 and all(a > b > 0 for a, b in zip(whites, whites[1:]))):
        failures.append("dot tiles must shrink from nearly solid: %s" % whites)
    if whites[0] != 396:
        failures.append("dot tile 0 must be solid but for its four corner pixels (%d of 400 white)" % whites[0])
    for k in range(4):
        expect("gap after dot tile %d" % k, values(214 + 21 * k, 44, 214 + 21 * k, 74), [0])
    expect("dot area outside the tiles", values(194, 44, 319, 53) | values(194, 74, 319, 74), [0])
    for k in range(1, 5):
        failures += ["dot tile %d: %s" % (k, what) for what in dot_faults(at, 194 + 21 * k, 54)]
    for band, top in enumerate((77, 95, 113)):
        for k in range(20):
            x0 = 16 * k
            cell = values(x0, top, min(x0 + 15, 319), top + 16)
            ch = FONT_CELLS[band][k] if k < len(FONT_CELLS[band]) else None
            if ch is None or ch == " ":
                expect("empty font cell %d of band %d" % (k, band), cell, [0])
                continue
            expect("glyph %r" % ch, cell, [0, 21, 22, 23, 24, 25])
            if values(x0, top, x0 + 14, top + 16) == {0}:
                failures.append("glyph %r is empty" % ch)
            expect("column right of glyph %r" % ch, values(x0 + 15, top, x0 + 15, top + 16), [0])
            for x, y, what in bevel_faults(at, x0, top) + band_faults(at, x0, top):
                failures.append("glyph %r at %d,%d: %s" % (ch, x, y, what))
            if not SHADOW_FACES & values(x0, top, x0 + 14, top + 16) and ch not in ".-":
                failures.append("glyph %r has no shadow face (entries %s)" % (ch, sorted(SHADOW_FACES)))
    return failures


# One character in every pose: its head and shoulders, from the top of the outline down to the rows
# under the sleeves, are the same pixels in every tile of a band, moved by the walk's bob alone, so
# nothing sways or changes size and only the limbs swing.
FIGURE_BACKGROUND, HEAD_AND_SHOULDERS_ROWS, MOST_BOB = 12, 14, 1
# The hair's two shades: magnified by the zoom, a pixel of one alone inside the other reads as a blotch.
HAIR = (20, 26)
# The texture's violets and lavenders: under the zoom's palette they stand on the figure as bruises.
TEXTURE_VIOLETS = range(2, 12)


def enclosed_ground(pixel):
    """The ground pixels of a tile that the figure closes in: the zoom shows them as holes in it."""
    border = {(x, y) for x in range(24) for y in (0, 23)} | {(x, y) for x in (0, 23) for y in range(24)}
    todo = [p for p in border if pixel(*p) == FIGURE_BACKGROUND]
    seen = set(todo)
    while todo:
        x, y = todo.pop()
        for p in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if p not in seen and 0 <= p[0] < 24 and 0 <= p[1] < 24 and pixel(*p) == FIGURE_BACKGROUND:
                seen.add(p)
                todo.append(p)
    return sorted((x, y) for y in range(24) for x in range(24) if pixel(x, y) == FIGURE_BACKGROUND and (x, y) not in seen)


def figure_faults(at):
    faults = []
    for band_row in (0, 48):
        tops, blocks = [], []
        for frame in range(8):
            x0 = 24 * frame

            def pixel(x, y):
                return at(x0 + x, band_row + y) if 0 <= x < 24 and 0 <= y < 24 else FIGURE_BACKGROUND

            top = next((y for y in range(24) if any(pixel(x, y) != FIGURE_BACKGROUND for x in range(24))), 0)
            tops.append(top)
            blocks.append([[pixel(x, y) for x in range(24)] for y in range(top, top + HEAD_AND_SHOULDERS_ROWS)])
            for y in range(24):
                for x in range(24):
                    v = pixel(x, y)
                    if v in HAIR and v not in (pixel(x + 1, y), pixel(x - 1, y), pixel(x, y + 1), pixel(x, y - 1)):
                        faults.append("figure tile %d at row %d: a lone hair pixel at %d,%d" % (frame, band_row, x, y))
                    if v in TEXTURE_VIOLETS:
                        faults.append("figure tile %d at row %d: texture entry %d at %d,%d" % (frame, band_row, v, x, y))
            for x, y in enclosed_ground(pixel):
                faults.append("figure tile %d at row %d: the ground shows through the figure at %d,%d" % (frame, band_row, x, y))
        if max(tops) - min(tops) > MOST_BOB:
            faults.append("figures at row %d bob by %d rows, more than %d" % (band_row, max(tops) - min(tops), MOST_BOB))
        for frame in range(1, 8):
            if blocks[frame] != blocks[0]:
                faults.append("figure tile %d at row %d: head and shoulders differ from tile 0's" % (frame, band_row))
    return faults


# Every glyph is a bevel lit from the upper left. Its outermost pixels stay light on every ground the
# pages cross: the lightest shade where it faces the light (transparency on its left or above), at
# least the next one where it faces away; its shadow faces, the two darkest shades, lie just inside
# that lip on the right and bottom, never beside the lit edge. Where a counter's inside corner is
# filled, the stroke's lip beside the fill stays rim and the shadow runs on inside it; a shadow
# between two others, or between one and the horizon, carries one line into the next.
LIT_EDGE, LIP_LIGHTEST_BELOW, SHADOW_FACES = 25, 24, {21, 22}


def glyph_pixel_in(at, x0, y0, width, height):
    """A cell's pixel by its place in the cell; outside the cell reads as transparent."""
    return lambda x, y: at(x0 + x, y0 + y) if 0 <= x < width and 0 <= y < height else 0


def glyph_pixel(at, x0, y0):
    return glyph_pixel_in(at, x0, y0, 15, 17)


def bevel_faults(at, x0, y0):
    """(x, y, what) for every pixel of a glyph that breaks the bevel's rules."""
    pixel = glyph_pixel(at, x0, y0)

    def lit_edge(x, y):
        return pixel(x, y) != 0 and 0 in (pixel(x - 1, y), pixel(x, y - 1))

    def lip(x, y):
        return pixel(x, y) != 0 and not lit_edge(x, y) and 0 in (pixel(x + 1, y), pixel(x, y + 1))

    def shaded_side(x, y):
        return any(lip(x + dx, y + dy) or (pixel(x + dx, y + dy) == LIT_EDGE
                                                and (lip(x + 2 * dx, y + 2 * dy) or lit_edge(x + 2 * dx, y + 2 * dy)))
                   for dx, dy in ((1, 0), (0, 1)))

    def shadow(x, y):
        return pixel(x, y) in SHADOW_FACES

    def bridges(x, y):
        return ((shadow(x, y - 1) and (shadow(x, y + 1) or (y + 1 == BAND_ROWS[0] and pixel(x, y + 1) == HORIZON)))
                or (shadow(x - 1, y) and shadow(x + 1, y)))

    faults = []
    for y in range(17):
        for x in range(15):
            v = pixel(x, y)
            if lit_edge(x, y) and v != LIT_EDGE:
                faults.append((x, y, "faces the light but is entry %d, not %d" % (v, LIT_EDGE)))
            elif lip(x, y) and v < LIP_LIGHTEST_BELOW:
                faults.append((x, y, "its outside is entry %d, darker than %d" % (v, LIP_LIGHTEST_BELOW)))
            elif v in SHADOW_FACES and not (lit_edge(x, y) or lip(x, y)):
                if lit_edge(x - 1, y) or lit_edge(x, y - 1):
                    faults.append((x, y, "a shadow beside the lit edge"))
                elif not (shaded_side(x, y) or bridges(x, y)):
                    faults.append((x, y, "a shadow away from the shaded side"))
    return faults


# The dots are balls lit from the upper left: where the rim faces the light it is white (the
# lightest entry they may take, so the lit side reads against the shade), where it faces away on
# both sides the darkest grey. Their outlines step evenly: from the top row to the widest, each
# edge moves in steps that only shrink, and once it stands still its upright runs only grow.
DOT_WHITE, DOT_DARKEST = 13, 17


def edge_steps_even(edges):
    """Whether an edge's columns, row by row from the top towards the widest row, step evenly."""
    steps = [abs(b - a) for a, b in zip(edges, edges[1:])]
    runs, run, last_step = [], 0, None
    for step in steps:
        if step == 0:
            run += 1
            continue
        if last_step is not None and step > last_step:
            return False
        if runs and step > 1:
            return False
        runs.append(run)
        run, last_step = 0, step
    return all(a <= b for a, b in zip(runs[1:], runs[2:]))


def dot_faults(at, x0, y0):
    pixel = glyph_pixel_in(at, x0, y0, 20, 20)
    faults = []
    rows = [y for y in range(20) if any(pixel(x, y) for x in range(20))]
    lefts = [min(x for x in range(20) if pixel(x, y)) for y in rows]
    rights = [max(x for x in range(20) if pixel(x, y)) for y in rows]
    widest = [i for i, (a, b) in enumerate(zip(lefts, rights)) if b - a == max(r - l for l, r in zip(lefts, rights))]
    for name, edges in (("left", lefts), ("right", rights)):
        if not (edge_steps_even(edges[:widest[0] + 1]) and edge_steps_even(edges[widest[-1]:][::-1])):
            faults.append("its %s edge steps unevenly: %s" % (name, edges))
    for y in range(20):
        for x in range(20):
            v = pixel(x, y)
            if not v:
                continue
            lit = not pixel(x - 1, y) or not pixel(x, y - 1)
            away = not pixel(x + 1, y) and not pixel(x, y + 1)
            if lit and not (pixel(x + 1, y) == 0 or pixel(x, y + 1) == 0) and v != DOT_WHITE:
                faults.append("its rim facing the light at %d,%d is entry %d, not white" % (x, y, v))
            elif away and not lit and v != DOT_DARKEST:
                faults.append("its rim turned away at %d,%d is entry %d, not the darkest grey" % (x, y, v))
    return faults


# The chrome's horizon and the glint under it cross every glyph as whole runs: where a slanted stroke
# or a counter's tip meets them, a pixel unlike both its neighbours reads as noise in the band.
BAND_ROWS = (7, 8, 9)
# The band's dark horizon, the shade a stem's shadow line runs into from above.
HORIZON = 23


def band_faults(at, x0, y0):
    """(x, y, what) for every pixel in the band's rows that differs from its two like neighbours."""
    pixel = glyph_pixel(at, x0, y0)
    faults = []
    for y in BAND_ROWS:
        for x in range(15):
            left, own, right = pixel(x - 1, y), pixel(x, y), pixel(x + 1, y)
            if own and left and left == right and own != left:
                faults.append((x, y, "entry %d alone between %ds in the band" % (own, left)))
    return faults


def main(argv=None):
    ap = cli.parser(__doc__)
    ap.add_argument("sheet", nargs="?", default=cli.repo_path("assets", "sprite_sheet.png"),
                    help="the sprite sheet to check (default: assets/sprite_sheet.png)")
    path = ap.parse_args(argv).sheet
    return report(path, check(path))


if __name__ == "__main__":
    sys.exit(main())
