#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the sprite sheet (assets/sprite_sheet.png): 320x200, palette indices 0..27 of the base palette.

    tools/art/make_sprite_sheet.py [OUTPUT]

Regions (inclusive):
    x 0-193, y 0-74      the walking figure on colour 12: front views in rows 0-23, back views in
                         rows 48-71, eight frames each at columns 0, 24, ..., 168
    x 194-319, y 0-43    white (13) and black areas: solid blocks read by the heart dissolve,
                         the corner logo at x 247-318, y 0-16
    x 194-319, y 44-74   black, the five dot tiles in rows 54-73 at columns 194 + 21k
    y 77-129             the big font: 15x17 glyphs in cells 16 apart, bands at rows 77, 95, 113
    x 0-258, y 132-198   the bar texture in entries 1-11
    x 260-316, y 137-197 the paw print in colour 14 on 0
Everything else is 0, among it rows 75, 76, 94, 112, 130, 131 and 199 and column 259, which keep the
regions apart. The output depends on nothing but this code.
"""

import os
import sys

import cli
from indexed_png import write_indexed
from sheet_bigfont import draw_font
from sheet_canvas import Canvas
from sheet_dots import make_dot_tile
from sheet_figure import draw_figures
from sheet_logo import make_logo
from sheet_paw import make_paw
from sheet_palette import BLACK, WHITE, base_palette
from sheet_texture import make_texture

WIDTH, HEIGHT = 320, 200

LOGO_X, LOGO_Y = 247, 0
WHITE_AREA = (194, 0, 228, 43)      # holds the solid colour-13 block at x 194-213, y 18-37
DOT_TILES_X, DOT_TILES_Y, DOT_TILE_PITCH = 194, 54, 21
TEXTURE_X, TEXTURE_Y = 0, 132
PAW_X, PAW_Y = 260, 137


def draw_sheet():
    sheet = Canvas(WIDTH, HEIGHT, BLACK)
    draw_figures(sheet)
    # The black area (x 229-319, y 0-43, with the solid colour-0 block at x 229-248, y 18-37) is
    # the canvas's own 0.
    sheet.fill(*WHITE_AREA, WHITE)
    sheet.paste(LOGO_X, LOGO_Y, make_logo())
    for k in range(5):
        sheet.paste(DOT_TILES_X + DOT_TILE_PITCH * k, DOT_TILES_Y, make_dot_tile(k))
    draw_font(sheet)
    sheet.paste(TEXTURE_X, TEXTURE_Y, make_texture())
    sheet.paste(PAW_X, PAW_Y, make_paw())
    return sheet


def main(argv=None):
    ap = cli.parser(__doc__)
    ap.add_argument("output", nargs="?", default=cli.repo_path("assets", "sprite_sheet.png"),
                    help="the sheet to write (default: assets/sprite_sheet.png)")
    output = ap.parse_args(argv).output
    sheet = draw_sheet()
    write_indexed(output, WIDTH, HEIGHT, sheet.pixels, base_palette())


if __name__ == "__main__":
    main()
