# SPDX-License-Identifier: GPL-2.0-or-later
"""The walking figure: a small person seen from the front and from the back, eight walk frames each,
24x24 tiles on the sheet's deep red-violet background (entry 12).

Head and upper body are drawn by hand; legs and forearms are drawn per frame from the phase of the
walk (tables below): the leading foot strikes nearer the viewer, takes the weight, the back foot
lifts and swings through beside it; the arms swing against the legs, and the body sinks a pixel as
the weight lands and rises as the legs pass.
Every material is shaded with its own ramp, lit from the top left: hair 20-26-13 (a highlight with
a shine inside its upper left, which rounds the head), skin 12-14-11 (and 8, a cooler pink, along
the jaw), shirt 16-15-27 (deep blue in the shade, cyan in the light), trousers 21-22-23-24, shoes
17-19-13. The sheet's ground (12) is
kept out of the hair's edge, where it would read as a hole. A black outline is put around the whole
figure last (four-neighbour, so corners are never doubled); it keeps the figure crisp when the zoom
magnifies one pixel to fifty.

The figure stands left of the tile's middle: the zoom grows from the tile's top-left corner, so the
head, not the empty background beside it, fills the screen at the largest factors.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, FIGURE_BACKGROUND

TILE = 24
FRAMES = 8

PAINT = {
    "H": 20,                 # hair
    "L": 26,                 # hair in the light
    "*": 13,                 # the shine on the hair
    "s": 12,                 # skin in shadow
    "S": 14,                 # skin
    "K": 11,                 # skin in the light
    "c": 8,                  # the jaw turning away from the light: as light as the skin, but cooler
    "E": BLACK,              # eyes
    "e": 16,                 # the iris, above the pupil's black
    "m": FIGURE_BACKGROUND,  # mouth
    "b": 16,                 # shirt in shadow
    "B": 15,                 # shirt
    "C": 27,                 # shirt in the light
    "q": 21,                 # trousers, deepest shade and the belt
    "t": 22,                 # trousers in shadow
    "T": 23,                 # trousers
    "U": 24,                 # trousers in the light
    "g": 17,                 # shoe in shadow, the sole
    "w": 19,                 # shoe
    "W": 13,                 # shoe in the light
    "o": BLACK,              # a line inside the figure
}

# The head is eleven pixels wide, so the face has a middle column for the mouth.
HEAD_FRONT = [
    "...HHHHH...",
    ".HHLLLHHHH.",
    "HHLL*LLHHHH",
    "HLLLLLHHHHH",
    "HLLSHHHHSHH",
    "HHKSSSSSSSH",
    "HKSeSSSeScH",
    ".KSESSSESc.",
    "..SSmmmSc..",
    "...SSSSc...",
]
# From behind: the same hair, lit the same way, the ears at the sides, the locks parted over the
# nape, and the neck below.
HEAD_BACK = [
    "...HHHHH...",
    ".HHLLLHHHH.",
    "HHLL*LLHHHH",
    "HLLLLLHHHHH",
    "HLLLLHHHHHH",
    "HHLLHHHHHHH",
    "KHHHHHHHHHS",
    ".HHHHHHHHH.",
    "..HHoHHoH..",
    "...SSSSS...",
]
# Shoulders and short sleeves; the forearms hang below the sleeves, apart from the body.
BODY_FRONT = [
    ".CCCCbSbBBbb.",
    "CCCCBBBBBBBbb",
    "CC.CBBBBBb.bb",
    "...CBBBBbb...",
    "...qqqqqqq...",
]
BODY_BACK = [
    ".CCCbbbbbBbb.",
    "CCCCBBBBBBBbb",
    "CC.CBBBBBb.bb",
    "...CBBBBbb...",
    "...qqqqqqq...",
]

HEAD_X, BODY_X = 1, 0           # columns of head and body, from the figure's left edge
HEAD_ROWS = len(HEAD_FRONT)
BODY_ROWS = len(BODY_FRONT)
LEFT = 2                        # the figure's first column in the tile
GROUND = 21                     # bottom row of a standing foot


def _blit(layer, x0, y0, rows):
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch in PAINT:
                layer[(x0 + dx, y0 + dy)] = PAINT[ch]


# A forearm below its sleeve by its swing: forward (toward the viewer) the hand comes lower and in
# over the hip; back, it swings out behind the hip and shows shorter.
FOREARM = {
    "forward": ((0, "KS"), (0, "KS"), (0, "KS"), (1, "SS")),
    "middle": ((0, "KS"), (0, "KS"), (0, "SS")),
    "back": ((0, "KS"), (0, "KS"), (-1, "SS")),
}


def _forearm(layer, x0, top, swing, lit):
    """Rows of the forearm by their shift toward the body; the arm on the lit side has its outer edge
    in the light, the other is all in the skin's middle shade."""
    inward = 1 if lit else -1
    for dy, (shift, row) in enumerate(FOREARM[swing]):
        if not lit:
            row = row.replace("K", "S")
        _blit(layer, x0 + inward * shift, top + dy, [row])


# Leg states, seen from the front: how far the foot stands below (+) the ground line, how many rows
# of shoe show (2 on the ground, 1 when the toe points down), and whether the knee is bent toward
# the viewer.
LEG_FRONT = {
    "strike": (1, 2, True),     # the leading foot, nearest the viewer
    "stance": (0, 2, False),
    "lift": (-1, 1, False),     # the heel up behind, the toe still down
    "pass": (-2, 1, True),      # swinging through beside the other, knee forward
    "swing": (-1, 2, True),     # coming forward, the shoe's top toward the viewer
    "reach": (0, 2, True),      # reaching out in front before it strikes
}
# From behind, the leading foot is the farther one and stands higher; the foot behind lifts its heel
# toward the viewer, showing the sole, and kicks up as it passes.
LEG_BACK = {
    "strike": (-1, 2, False),
    "stance": (0, 2, False),
    "lift": (0, 2, True),
    "pass": (-2, 2, True),
    "swing": (-2, 1, False),
    "reach": (-1, 1, False),
}


def _leg(layer, x0, hip_row, state, lit, back):
    """A leg from the hip down to its shoe; on the back views the third value shows the sole."""
    offset, shoe_rows, bent = (LEG_BACK if back else LEG_FRONT)[state]
    foot_bottom = GROUND + offset
    shoe_top = foot_bottom - shoe_rows + 1
    shade = "UTt" if lit else "Ttq"
    # A knee bent toward the viewer catches the light halfway down the leg.
    knee_row = (hip_row + shoe_top) // 2 if bent and not back else None
    for y in range(hip_row, shoe_top):
        _blit(layer, x0, y, [("UUT" if lit else "TTt") if y == knee_row else shade])
    if back:
        shoe = ["wgg", "ggg"] if bent else (["WWw", "ggg"] if lit else ["Wwg", "ggg"])
    else:
        shoe = ["WWw", "wwg"] if lit else ["Wwg", "wgg"]
    _blit(layer, x0, shoe_top, shoe[:shoe_rows])


def _outline(layer):
    edge = {}
    for (x, y) in layer:
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if (nx, ny) not in layer:
                edge[(nx, ny)] = BLACK
    layer.update(edge)


# The walk by frame: one leg's state in each of the eight frames (the other leg is four frames on)
# and the body's drop. Frame 0 is the strike of the leading foot, 1 the weight landing on it, 2 the
# back foot passing under the body, 3 it reaching forward: the body is a pixel lower in 0 and 1
# than in 2 and 3.
STRIDE = ("strike", "stance", "stance", "stance", "lift", "pass", "swing", "reach")
BOB = (1, 1, 0, 0, 1, 1, 0, 0)
# The arm on a leg's side swings back while that leg leads.
ARM = ("back", "back", "middle", "forward", "forward", "forward", "middle", "back")


def make_figure(frame, back):
    """One 24x24 tile: frame 0..7 of the walk, from the front or (back=True) from behind."""
    top = 1 + BOB[frame]
    body_top = top + HEAD_ROWS
    hip = body_top + BODY_ROWS
    layer = {}
    # The figure's own left is on the viewer's right seen from the front, on the left from behind;
    # the side on the viewer's left is the lit one.
    own_left, own_right = frame, (frame + 4) % FRAMES
    screen_left, screen_right = (own_left, own_right) if back else (own_right, own_left)
    for leg_x, phase, lit in ((3, screen_left, True), (7, screen_right, False)):
        _leg(layer, LEFT + leg_x, hip, STRIDE[phase], lit, back)
    _blit(layer, LEFT + 6, hip, ["t"])      # the crotch, a row below the belt
    _blit(layer, LEFT + BODY_X, body_top, BODY_BACK if back else BODY_FRONT)
    for arm_x, phase, lit in ((0, screen_left, True), (11, screen_right, False)):
        # The arm swings with the other leg: back while the leg on its own side leads.
        _forearm(layer, LEFT + arm_x, body_top + 3, ARM[phase], lit)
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
