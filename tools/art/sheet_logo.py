# SPDX-License-Identifier: GPL-2.0-or-later
"""The corner logo: the word "retrace" on a 72x17 badge in two colours, "re" black on a white plate
and "trace" white on black, so it stands out on light and dark scenes alike.

The letters are one design, drawn pixel by pixel at a 9-row x-height: 2-pixel stems, 1-pixel
bowls and bars with their corners cut, the "r" with a dropped terminal, a double-storey "a", and a
"t" with a chiselled top and a hooked foot. The plate's right edge leans like the beam's own
retrace, one pixel every two rows from the top left down to the right, and the word is set tight,
one pixel between letters, as a logotype rather than a line of text.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, WHITE

WIDTH, HEIGHT = 72, 17

# x-height letters are 9 rows; the "t" rises 3 rows above them.
LETTERS = {
    "r": [
        "##.###.",
        "####.##",
        "###....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
    ],
    "e": [
        ".#####.",
        "##...##",
        "##...##",
        "##...##",
        "#######",
        "##.....",
        "##.....",
        "##...##",
        ".#####.",
    ],
    "t": [
        ".#....",
        ".##...",
        ".##...",
        "######",
        ".##...",
        ".##...",
        ".##...",
        ".##...",
        ".##...",
        ".##...",
        ".##.##",
        "..###.",
    ],
    "a": [
        ".#####.",
        "#....##",
        ".....##",
        ".######",
        "##...##",
        "##...##",
        "##...##",
        "##..###",
        ".###.##",
    ],
    "c": [
        ".#####.",
        "##...##",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
        "##...##",
        ".#####.",
    ],
}

BASELINE = 12           # last row of the x-height letters
PLATE_TOP, PLATE_BOTTOM = 1, 15
PLATE_RIGHT_AT_TOP = 21  # the plate's last column in its top two rows; one more every two rows
RE_X, TRACE_X = 4, 29
LETTER_GAP = 1


def plate_right(y):
    return PLATE_RIGHT_AT_TOP + (y - PLATE_TOP) // 2


def _draw_word(canvas, x, word, colour):
    for ch in word:
        rows = LETTERS[ch]
        top = BASELINE + 1 - len(rows)
        canvas.draw_bitmap(x, top, rows, {"#": colour})
        x += len(rows[0]) + LETTER_GAP
    return x - LETTER_GAP


def make_logo():
    logo = Canvas(WIDTH, HEIGHT, BLACK)
    # A one-pixel black frame keeps the white plate apart from light backgrounds; its left corners
    # are rounded off.
    for y in range(PLATE_TOP, PLATE_BOTTOM + 1):
        logo.fill(1, y, plate_right(y), y, WHITE)
    logo.put(1, PLATE_TOP, BLACK)
    logo.put(1, PLATE_BOTTOM, BLACK)
    re_end = _draw_word(logo, RE_X, "re", BLACK)
    assert all(re_end < plate_right(y) for y in range(BASELINE - 8, BASELINE + 1)), "re must stay on the plate"
    assert TRACE_X > plate_right(BASELINE) + 1, "trace must stay off the plate"
    trace_end = _draw_word(logo, TRACE_X, "trace", WHITE)
    assert trace_end <= WIDTH - 4, "the word must leave a margin inside the black plate"
    return logo
