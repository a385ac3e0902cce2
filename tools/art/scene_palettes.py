# SPDX-License-Identifier: GPL-2.0-or-later
"""The palettes the scene pictures are drawn for, as 256 (r, g, b) triples of 6-bit DAC values.

The base palette is read from assets/base_palette.txt (the file the build embeds), so the pictures
are always drawn for the colours the show has.
"""

import os

BASE_PALETTE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets",
                                 "base_palette.txt")


def base_palette(path=BASE_PALETTE_FILE):
    """Lines "index: r g b", '#' starts a comment; entries not listed are black."""
    pal = [(0, 0, 0)] * 256
    with open(path) as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            index, _, values = text.partition(":")
            rgb = tuple(int(v) for v in values.split())
            if len(rgb) != 3 or not 0 <= int(index) <= 255 or not all(0 <= v <= 63 for v in rgb):
                raise ValueError("%s:%d: expected 'index: r g b' in 6-bit units" % (path, number))
            pal[int(index)] = rgb
    return pal


def flower_palette():
    """What the flower scene builds from the base palette: entry 1 and five flat 32-entry blocks."""
    pal = base_palette()
    blocks = [(32, (28, 0, 10)), (64, (30, 2, 12)), (96, (33, 4, 15)), (128, (35, 7, 18)), (160, (26, 0, 6))]
    for start, colour in blocks:
        for i in range(start, start + 32):
            pal[i] = colour
    pal[1] = (28, 0, 10)
    return pal


def hidden_palette():
    """The hidden part's palette: base entries 0..57, a dark purple above, entry 1 a soft mauve."""
    pal = base_palette()[:58] + [(31, 3, 33)] * (256 - 58)
    pal[1] = (40, 27, 39)
    return pal
