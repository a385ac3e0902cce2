"""The corner logo: the word "retrace" on a 72x17 badge, "re" black on a white plate and "trace"
white on a black plate, so it stands out on light and dark scenes alike.

The letters are drawn by hand at 2-pixel strokes with a 9-row x-height: at 1x on a 320x200
screen that is the smallest size at which the lower-case word stays crisp and unmistakable.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, WHITE

WIDTH, HEIGHT = 72, 17

# x-height letters are 9 rows; "t" rises 3 rows above them.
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
        ".##...",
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
        "##...##",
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

X_HEIGHT_TOP = 5        # first row of the x-height letters
PLATE_SPLIT = 23        # first column of the black plate
LETTER_GAP = 2


def _draw_word(canvas, x, word, colour):
    for ch in word:
        rows = LETTERS[ch]
        top = X_HEIGHT_TOP + 9 - len(rows)
        canvas.draw_bitmap(x, top, rows, {"#": colour})
        x += len(rows[0]) + LETTER_GAP
    return x - LETTER_GAP


def make_logo():
    logo = Canvas(WIDTH, HEIGHT, BLACK)
    # A one-pixel black frame keeps the white plate apart from light backgrounds.
    logo.fill(1, 1, PLATE_SPLIT - 1, HEIGHT - 2, WHITE)
    _draw_word(logo, 4, "re", BLACK)
    end = _draw_word(logo, PLATE_SPLIT + 3, "trace", WHITE)
    assert end <= WIDTH - 4, "the word must leave a margin inside the black plate"
    return logo
