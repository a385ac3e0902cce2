# SPDX-License-Identifier: GPL-2.0-or-later
"""The walking figure: a small person seen from the front and from the back, eight walk frames each,
24x24 tiles on the sheet's deep red-violet background (entry 12).

The eight frames are one stride on each leg, four poses a stride: the contact (legs apart, the
leading heel down, the trailing foot on its toe), the down (the weight lands, the knee gives), the
passing (the free foot lifted beside the standing leg) and the up (the standing leg straight, the
free leg reaching); the body is a pixel lower at the contact and the down. The sheet starts the
cycle at the passing. The arms swing against the
legs, forward and back rather than out: a hand swung toward the viewer comes lower and larger, in
front of the hip; one swung away is short and half hidden behind it.
Head and shirt are drawn by hand, the same pixels in every frame; legs and forearms are drawn per
frame from the tables below. Every material is shaded with its own ramp, lit from the top left:
hair 26-20 (the crown in the light, its locks' tips reaching into the shaded mass), skin 14 with
only its mouth in 1 (the outline alone closes the jaw: a shadow along the chin's slope could only
be a one-pixel diagonal, which reads as a stray line), shirt 15-16 with a small light of 27 on the
left shoulder (a larger one outshone everything else on the sprite), trousers 24-23-22-21, shoes white and light grey on a grey sole, so each
step reads.

The zoom shows the figure under the flower scene's palette, where entry 1 is a dark crimson of the
very hue of the pink 14 (and darker than the ground, so the mouth never reads as a hole through the
face); no entry below 28 but the ground is another pink, and entries 2-11, the texture's violets
and lavenders, would stand on the face as bruises once the zoom magnifies them. So the skin keeps
to those two, and the modelling comes from the hair and the shirt around it.

A black outline closes round the whole figure last, and a black line parts each sleeve from the
chest.

The figure stands at the tile's left edge, its outline in the first column, and its crown's
outline in the first row: the zoom grows from the tile's top-left corner, so the face, then the
crown, not the empty background beside them, fill the screen at the largest factors.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, FIGURE_BACKGROUND

TILE = 24
FRAMES = 8

PAINT = {
    "H": 20,                 # hair
    "L": 26,                 # hair in the light
    "S": 14,                 # skin
    "w": 13,                 # the white of an eye
    "E": BLACK,              # eyes
    "m": 1,                  # mouth
    "b": 16,                 # shirt in shadow
    "B": 15,                 # shirt
    "C": 27,                 # shirt in the light
    "q": 21,                 # trousers, deepest shade and the belt
    "t": 22,                 # trousers in shadow
    "T": 23,                 # trousers
    "U": 24,                 # trousers in the light
    "g": 17,                 # shoe in shadow, the sole
    "h": 19,                 # shoe
    "W": 13,                 # shoe in the light
    "o": BLACK,              # a line inside the figure
}

# The head is eleven pixels wide, so the face has a middle column. The hair is a mop of locks in its
# two shades: the crown lit from the top left, each lock's tip and the lit strands reaching down
# into the shaded mass in clusters, never one straight seam. Below the fringe the face keeps few,
# bold features with clean skin round them, for the zoom magnifies them most: brows in the hair's
# shade, eyes two pixels tall with their whites toward the viewer's left, and a small mouth, two
# pixels with one corner raised: a lopsided smile (a wide flat one looked grim).
HEAD_FRONT = [
    "...LLLLH...",
    ".LLLLLLHHH.",
    "LLLLHHLLHHH",
    "HLSSSSLSSHH",
    "HSHHSSSHHSH",
    "HSwESSwESSH",
    "SSSESSSESSS",
    ".SSSSSmSSS.",
    "..SSmmSSS..",
    "...SSSS....",
]
# From behind: the crown lit from the top left, its locks falling to the nape in tips of light that
# shorten away from it, and one lit strand down the shaded right side.
HEAD_BACK = [
    "...LLLLH...",
    ".LLLLLLHHH.",
    "LLLLLLLLHHH",
    "LLLLLLHLLHH",
    "LLHLLHHLHHH",
    "LLHLHHHLHLH",
    "LLHHLHHHHLH",
    "SHHHLHHHHHS",
    "..HHHHHHH..",
    "...SSSS....",
]

# Shoulders and short sleeves; the forearms hang below the sleeves. A line parts each sleeve from
# the chest, so an arm swung across the body never melts into it; the light is a small shape on
# the left shoulder's top and the chest's corner beside it, the rest in the shirt's mid and deep
# blues.
BODY_FRONT = [
    ".CCCBBSBBBbb.",
    "CBoCBBBBBbobb",
    "BBoBBBBBBbobb",
    "...BBBBBbb...",
    "...qqqqqqq...",
]
BODY_BACK = [
    ".CCCBBBBBBbb.",
    "CBoCBBBBBbobb",
    "BBoBBBBBBbobb",
    "...BBBBBbb...",
    "...qqqqqqq...",
]

HEAD_X, BODY_X = 1, 0           # columns of head and body, from the figure's left edge
HEAD_ROWS = len(HEAD_FRONT)
BODY_ROWS = len(BODY_FRONT)
BODY_WIDTH = len(BODY_FRONT[0])
LEFT = 1                        # the figure's first column in the tile
GROUND = 21                     # bottom row of a standing foot


def _blit(layer, x0, y0, rows):
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch in PAINT:
                layer[(x0 + dx, y0 + dy)] = PAINT[ch]


# A forearm below the lit (left) sleeve by its swing toward the viewer (+2) or away (-2): rows of
# (column, pixels) from the row under the sleeve. Toward the viewer the hand comes down and in,
# over the hip, two pixels wide; away, the forearm shortens and its hand goes behind the hip.
FOREARM = {
    2: ((1, "SS"), (2, "SS"), (2, "SS"), (2, "SS")),
    1: ((1, "SS"), (1, "SS"), (2, "SS"), (2, "S")),
    0: ((0, "SS"), (0, "SS"), (0, "SS")),
    -1: ((0, "SS"), (1, "SS"), (1, "S")),
    -2: ((1, "SS"), (2, "S")),
}


def _forearm(layer, top, swing, lit):
    """The forearm on the lit side as drawn, the other one mirrored."""
    for dy, (x, row) in enumerate(FOREARM[swing]):
        if lit:
            _blit(layer, LEFT + BODY_X + x, top + dy, [row])
        else:
            row = row[::-1]
            _blit(layer, LEFT + BODY_X + BODY_WIDTH - x - len(row), top + dy, [row])


# A leg by its phase in the stride (0 its contact in front, 4 its contact behind): how far the foot
# stands below (+) the ground line, the shoe as seen, and the knee (bent toward the viewer: it
# catches the light halfway down; bent away: its crease shows). Seen from the front the nearer foot
# is the lower; the leading heel strikes with the toe up, showing the sole's edge, and the trailing
# foot stands on its toe, foreshortened to one row.
LEG_FRONT = (
    (1, "heel", None),      # contact: the leading foot strikes
    (1, "flat", "front"),   # down: the weight lands on it, the knee gives
    (0, "flat", None),      # passing: the standing leg straight under the body
    (0, "flat", None),      # up: the body rises over it
    (-1, "toe", None),      # contact behind: on its toe, about to push off
    (-1, "toe", "front"),   # down: the heel up, the knee forward
    (-2, "toe", "front"),   # passing: lifted, swinging through beside the other
    (0, "heel", "front"),   # up: reaching forward, the toe up before the strike
)
# From behind the leading foot is the farther and higher one, and shows its heel; the trailing foot
# lifts its heel toward the viewer, showing its sole, and kicks up as it passes.
LEG_BACK = (
    (-1, "heel", None),
    (0, "flat", "back"),
    (0, "flat", None),
    (0, "flat", None),
    (1, "sole", None),
    (1, "sole", "back"),
    (-1, "sole", "back"),
    (-1, "heel", "back"),
)
# The shoe as seen, its rows on the lit leg and on the other.
SHOE = {
    "flat": (["WWW", "ggg"], ["WWh", "ggg"]),
    "heel": (["WWh", "ggg"], ["Whh", "ggg"]),
    "toe": (["WWh"], ["Whh"]),
    "sole": (["Whh", "ggg"], ["hhh", "ggg"]),
}


def _leg(layer, x0, hip_row, phase, lit, back):
    offset, shoe, knee = (LEG_BACK if back else LEG_FRONT)[phase]
    rows = SHOE[shoe][0 if lit else 1]
    shoe_top = GROUND + offset - len(rows) + 1
    shade = "UTt" if lit else "Ttq"
    knee_row = (hip_row + shoe_top) // 2
    for y in range(hip_row, shoe_top):
        row = shade
        if y == knee_row and knee == "front":
            row = "UUT" if lit else "TTt"
        elif y == knee_row and knee == "back":
            row = "Ttq" if lit else "tqq"
        _blit(layer, x0, y, [row])
    _blit(layer, x0, shoe_top, rows)


def _outline(layer):
    """A closed black line round the whole figure, four-neighbour, so corners are never doubled:
    it keeps the figure crisp against the ground when the zoom magnifies one pixel to fifty."""
    edge = {(x + dx, y + dy) for (x, y) in layer for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))}
    for point in edge - layer.keys():
        layer[point] = BLACK


# The body's height by pose: a pixel lower at the contact and the down, while a foot reaches below
# the ground line, so the figure keeps its height and the row free under its feet; head and body move
# by that one pixel and no more, and only the limbs swing.
BOB = (1, 1, 0, 0, 1, 1, 0, 0)
# The sheet's first frame is the passing: the zoom's last frames, at its largest factors, show the
# second (the up) with the crown at the tile's top-left corner, not the ground above it.
FIRST_PHASE = 2
# An arm's swing by the phase of the leg on its own side: back while that leg leads.
SWING = (-2, -1, 0, 1, 2, 1, 0, -1)


def make_figure(frame, back):
    """One 24x24 tile: frame 0..7 of the walk, from the front or (back=True) from behind."""
    phase = (frame + FIRST_PHASE) % FRAMES
    top = 1 + BOB[phase]
    body_top = top + HEAD_ROWS
    hip = body_top + BODY_ROWS
    layer = {}
    left_phase, right_phase = phase, (phase + 4) % FRAMES
    # Seen from behind, an arm swung forward goes away from the viewer.
    arms = [(SWING[left_phase], True), (SWING[right_phase], False)]
    if back:
        arms = [(-swing, lit) for swing, lit in arms]
    for swing, lit in arms:
        if swing < 0:
            _forearm(layer, body_top + 3, swing, lit)
    for leg_x, leg_phase, lit in ((3, left_phase, True), (7, right_phase, False)):
        _leg(layer, LEFT + leg_x, hip, leg_phase, lit, back)
    _blit(layer, LEFT + 6, hip, ["t"])      # the crotch, a row below the belt
    _blit(layer, LEFT + BODY_X, body_top, BODY_BACK if back else BODY_FRONT)
    for swing, lit in arms:
        if swing >= 0:
            _forearm(layer, body_top + 3, swing, lit)
    _blit(layer, LEFT + HEAD_X, top, HEAD_BACK if back else HEAD_FRONT)
    _outline(layer)
    tile = Canvas(TILE, TILE, FIGURE_BACKGROUND)
    for (x, y), colour in layer.items():
        tile.put(x, y, colour)
    return tile


def draw_figures(sheet):
    sheet.fill(0, 0, 193, 74, FIGURE_BACKGROUND)
    for frame in range(FRAMES):
        sheet.paste(TILE * frame, 0, make_figure(frame, back=False))
        sheet.paste(TILE * frame, 48, make_figure(frame, back=True))
