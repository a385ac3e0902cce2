"""The walking figure: a small person seen from the front and from the back, eight walk frames each,
24x24 tiles on the sheet's deep red-violet background (entry 12).

Head and torso are drawn by hand; legs and arms are placed per frame from the phase of the walk:
the leg coming toward the viewer reaches lower on the screen, the one going away lifts its heel and
shows the sole, the arms swing against the legs, and the body drops a pixel at the widest stride.
A black outline is added around the whole figure last, so it stays crisp when the zoom magnifies a
single pixel to fifty.
"""

import math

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
    ".HHLLLLHH.",
    "HHLHHHHLHH",
    "HHSSSSSSHH",
    "HSSESSESSH",
    "HSSESSESSH",
    ".SSSSSSSS.",
    "..SSMMSS..",
    "...SSSS...",
]
HEAD_BACK = [
    "..HHHHHH..",
    ".HHLLLLHH.",
    "HHLHHHHLHH",
    "HHHHLLHHHH",
    "HHHHHHHHHH",
    "SHHHHHHHHS",
    ".HHHHHHHH.",
    "..HHHHHH..",
    "...SSSS...",
]
TORSO_FRONT = [
    ".bBBBBBBb.",
    "bBBBBBBBBb",
    "bBBBBBBBBb",
    "bBBBBBBBBb",
    "kkkkkkkkkk",
]
TORSO_BACK = [
    ".bBBBBBBb.",
    "bBBBBBBBBb",
    "bBBBBBBBBb",
    "bBBBBBBBBb",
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


def _leg(layer, x0, hip_row, foot_bottom, lifted):
    """A 3-pixel leg from below the hip down to a 2-row shoe ending at foot_bottom."""
    for y in range(hip_row + 1, foot_bottom - 1):
        _blit(layer, x0, y, ["TTt"])
    if lifted:
        # A lifted heel shows the sole under a thin strip of the shoe.
        _blit(layer, x0, foot_bottom - 1, ["WWW", "ggg"])
    else:
        _blit(layer, x0 - (1 if x0 < 12 else 0), foot_bottom - 1, ["WWWW", "WWWW"])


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


def make_figure(frame, back):
    """One 24x24 tile: frame 0..7 of the walk, from the front or (back=True) from behind."""
    s = math.sin(2 * math.pi * frame / FRAMES)
    bob = 1 if abs(s) > 0.9 else 0
    top = 1 + bob
    hip = top + HEAD_ROWS + TORSO_ROWS
    ground = 21
    layer = {}
    # Front view: the figure's own left leg is on the viewer's right. From the back it is on the left.
    reach = {"left": s, "right": -s}
    columns = {"left": 13, "right": 8} if not back else {"left": 8, "right": 13}
    arm_columns = {"left": 17, "right": 5} if not back else {"left": 5, "right": 17}
    for side in ("left", "right"):
        r = reach[side]
        toward_viewer = r > 0.5 if not back else r < -0.5
        away = r < -0.5 if not back else r > 0.5
        lift = round(2 * abs(r)) if away else 0
        foot = ground + (1 if toward_viewer else 0) - lift
        _leg(layer, columns[side], hip, foot, lifted=away)
        # Arms swing against the legs: the arm on the side of the leading leg swings back.
        # Seen from the front, an arm swinging back shows its hand beside the body and one swinging
        # forward crosses in front of it; from behind it is the other way round.
        swing = -r if not back else r
        _arm(layer, arm_columns[side], top + HEAD_ROWS, 1 if swing < -0.5 else -1 if swing > 0.5 else 0)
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
