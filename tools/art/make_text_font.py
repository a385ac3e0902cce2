#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the text screen's 8x16 font (assets/text_font.png).

    tools/art/make_text_font.py [OUTPUT]

A 128x256 indexed picture: a 16x16 grid of 8x16 cells, character code c in cell column c % 16, row
c / 16; entry 0 is the background, entry 1 the foreground. Printable ASCII (32..126) is drawn, other
codes are blank. The glyphs are in text_font_glyphs.py.
"""

import os
import sys

import cli
from indexed_png import write_indexed
from text_font_glyphs import glyph_rows

# Black and the light grey of the text screen's default attribute; the other entries are unused.
PALETTE = [(0, 0, 0), (42, 42, 42)] + [(0, 0, 0)] * 254


def draw_font():
    pixels = bytearray(128 * 256)
    for code in range(32, 127):
        x0, y0 = (code % 16) * 8, (code // 16) * 16
        for dy, row in enumerate(glyph_rows(chr(code))):
            for dx, ch in enumerate(row):
                if ch == "#":
                    pixels[(y0 + dy) * 128 + x0 + dx] = 1
    return pixels


def main(argv=None):
    ap = cli.parser(__doc__)
    ap.add_argument("output", nargs="?", default=cli.repo_path("assets", "text_font.png"),
                    help="the font picture to write (default: assets/text_font.png)")
    output = ap.parse_args(argv).output
    write_indexed(output, 128, 256, draw_font(), PALETTE)


if __name__ == "__main__":
    main()
