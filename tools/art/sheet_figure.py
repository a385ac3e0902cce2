# SPDX-License-Identifier: GPL-2.0-or-later
"""The walking figure: a small person seen from the front and from the back, eight walk frames each,
24x24 tiles on the sheet's deep red-violet background (entry 12).

Head and torso are drawn by hand; legs and arms are placed per frame from the phase of the walk
(tables below): the feet strike, carry the weight, push off and swing through, the arms swing
against the legs, and the body sinks a pixel as the weight lands.
A black outline is added around the whole figure last, so it stays crisp when the zoom magnifies a
single pixel to fifty.
"""

from sheet_canvas import Canvas
from sheet_palette import BLACK, BLUE_DEEP, BLUE_LIGHT, FIGURE_BACKGROUND, ORANGE, ORANGE_YELLOW, PINK, WHITE

TILE = 24
FRAMES = 8

PAINT = {
    "H": ORANGE,          # hair
    "L": ORANGE_YELLOW,   # hair highlight
    "S": PINK,            # skin
    "E": BLACK,           # eyes
    "M": FIGURE_BACKGROUND,  # mouth (the deep red of the background reads as a mouth)
    "B": BLUE_LIGHT,      # shirt
    "b": BLUE_DEEP,       # shirt shade
    "k": 22,              # belt
    "T": 23,              # trousers
    "t": 22,              # trouser shade
    "W": WHITE,           # shoes
    "g": 18,              # sole
}

HEAD_FRONT = [
    "..HHHHHH..",
    ".HLLLHHHH.",
    "HLLHHHHHHH",
    "HHSSSSSSHH",
    "HSSESSESSH",
    "HSSESSESSH",
    ".SSSSSSSS.",
    "..SSMMSS..",
    "...SSSS...",
]
# From behind: the light catches the hair in one patch on the upper left of the head, as it does
# from the front; the tips end over the nape, the ears show at the sides, and the collar crosses
# the back of the neck.
HEAD_BACK = [
    "..HHHHHH..",
    ".HLLLHHHH.",
    "HLLLLHHHHH",
    "HLLLHHHHHH",
    "HLHHHHHHHH",
    "SHHHHHHHHS",
    ".HHHHHHHH.",
    "..HSHHSH..",
    "...SSSS...",
]
# The shirt is lit from the upper left in both views: its right side is in shade.
TORSO_FRONT = [
    ".bBBBBBBb.",
    "bBBBBBBBbb",
    "bBBBBBBBbb",
    "bBBBBBBbbb",
    "kkkkkkkkkk",
]
TORSO_BACK = [
    ".bBbbbbBb.",
    "bBBBBBBBbb",
    "bBBBBBBBbb",
    "bBBBBBBbbb",
    "kkkkkkkkkk",
]

LEFT = 7        # first column of head and torso
HEAD_ROWS = len(HEAD_FRONT)
TORSO_ROWS = len(TORSO_FRONT)


def _blit(layer, x0, y0, rows):
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch in PAINT:
                layer[(x0 + dx, y0 + dy)] = PAINT[ch]


def _leg(layer, x0, hip_row, foot_bottom, shoe):
    """A 3-pixel leg from below the hip down to a 2-row shoe ending at foot_bottom."""
    for y in range(hip_row + 1, foot_bottom - 1):
        _blit(layer, x0, y, ["TTt"])
    if shoe == "planted":
        _blit(layer, x0 - (1 if x0 < 12 else 0), foot_bottom - 1, ["WWWW", "WWWW"])
    elif shoe == "raised":
        _blit(layer, x0, foot_bottom - 1, ["WWW", "WWW"])
    else:
        # A heel lifted toward the viewer shows the sole under a strip of the shoe.
        _blit(layer, x0, foot_bottom - 1, ["WWW", "ggg"])


def _arm(layer, x0, shoulder_row, shift):
    """Sleeve, upper arm and a forearm that leans `shift` pixels outward (negative: over the body)."""
    sleeve = "Bb" if x0 < 12 else "bB"
    _blit(layer, x0, shoulder_row + 1, [sleeve, sleeve])
    _blit(layer, x0, shoulder_row + 3, ["SS"])
    outward = -1 if x0 < 12 else 1
    _blit(layer, x0 + outward * shift, shoulder_row + 4, ["SS", "SS"])


def _outline(layer):
    edge = {}
    for (x, y) in layer:
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if (nx, ny) not in layer:
                edge[(nx, ny)] = BLACK
    layer.update(edge)


# One leg through the walk, by its phase 0..7 (the other leg is four phases on): how far the foot
# stands below (+) or above (-) the ground line on the screen, and how the shoe shows. Phase 0 is the
# heel strike in front, 2-3 the stance under the body, 4 the push-off behind, 5-6 the swing forward.
# Walking toward the viewer the leading foot comes lower on the screen and the swinging foot rises;
# walking away the leading foot is the farther one and stands higher, and the foot pushing off
# toward the viewer shows its sole.
FRONT_STRIDE = ((1, "planted"), (1, "planted"), (0, "planted"), (0, "planted"),
                (-1, "raised"), (-2, "raised"), (-1, "raised"), (1, "planted"))
BACK_STRIDE = ((-1, "planted"), (-1, "planted"), (0, "planted"), (0, "planted"),
               (0, "sole"), (-1, "sole"), (-2, "raised"), (-1, "planted"))
# The body sinks a pixel while the weight lands on the leading leg.
BOB = (1, 1, 0, 0, 1, 1, 0, 0)
GROUND = 21     # bottom row of a foot on the ground line


def make_figure(frame, back):
    """One 24x24 tile: frame 0..7 of the walk, from the front or (back=True) from behind."""
    top = 1 + BOB[frame]
    hip = top + HEAD_ROWS + TORSO_ROWS
    stride = BACK_STRIDE if back else FRONT_STRIDE
    layer = {}
    # The figure's left leg is on the viewer's right in the front view and on the left from behind.
    sides = {"left": (13, 17, frame), "right": (8, 5, (frame + 4) % FRAMES)}
    for side, (leg_x, arm_x, phase) in sides.items():
        if back:
            leg_x, arm_x = 21 - leg_x, 22 - arm_x
        offset, shoe = stride[phase]
        _leg(layer, leg_x, hip, GROUND + offset, shoe)
        # Arms swing against the legs. The arm of the leading leg swings back, its hand showing
        # beside the body; the other swings forward and its hand comes in over the body.
        shift = 1 if phase in (7, 0, 1) else -1 if phase in (3, 4, 5) else 0
        _arm(layer, arm_x, top + HEAD_ROWS, shift)
    _blit(layer, LEFT, top + HEAD_ROWS, TORSO_BACK if back else TORSO_FRONT)
    _blit(layer, LEFT, top, HEAD_BACK if back else HEAD_FRONT)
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
