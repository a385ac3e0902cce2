# SPDX-License-Identifier: GPL-2.0-or-later
"""The paw print: 57x61 pixels of colour 14 on 0 (transparent), a big pad with a three-lobed heel and four toes.

Shapes are signed-distance ellipses merged with a smooth minimum, so the pad's lobes and the toes'
rounded ends flow like a real print; each pixel is decided at its centre (there is no softening:
the bar scene copies the print with 0 as the only transparent value). The whole print leans a little
to the left, the way the trail of four prints walks toward the upper left of the screen.
"""

import math

from sheet_canvas import Canvas
from sheet_palette import BLACK, PINK

WIDTH, HEIGHT = 57, 61
LEAN_DEGREES = -10.0
SCALE = 0.95
CENTRE = (28.5, 31.0)
SHIFT = (1.5, 0.5)         # centres the leaning print in its box

# (centre x, centre y, radius x, radius y, tilt in degrees)
TOES = (
    (20.5, 11.5, 6.4, 8.6, -8.0),
    (37.5, 11.5, 6.4, 8.6, 8.0),
    (7.8, 25.0, 5.6, 7.6, -30.0),
    (49.2, 25.0, 5.6, 7.6, 30.0),
)
PAD_PARTS = (
    (28.5, 40.5, 10.0, 8.5, 0.0),     # the dome toward the toes
    (18.0, 49.0, 8.5, 8.0, 0.0),      # three lobes along the heel
    (28.5, 51.0, 8.5, 8.0, 0.0),
    (39.0, 49.0, 8.5, 8.0, 0.0),
)
BLEND = 5.0


def _ellipse(px, py, shape):
    cx, cy, rx, ry, tilt = shape
    a = math.radians(tilt)
    dx, dy = px - cx, py - cy
    u = dx * math.cos(a) + dy * math.sin(a)
    v = -dx * math.sin(a) + dy * math.cos(a)
    q = math.hypot(u / rx, v / ry)
    return (q - 1.0) * min(rx, ry)


def _smooth_min(a, b, k):
    h = max(k - abs(a - b), 0.0) / k
    return min(a, b) - h * h * k / 4.0


def _inside(px, py):
    a = math.radians(-LEAN_DEGREES)
    dx, dy = px - SHIFT[0] - CENTRE[0], py - SHIFT[1] - CENTRE[1]
    x = CENTRE[0] + (dx * math.cos(a) - dy * math.sin(a)) / SCALE
    y = CENTRE[1] + (dx * math.sin(a) + dy * math.cos(a)) / SCALE
    pad = _ellipse(x, y, PAD_PARTS[0])
    for part in PAD_PARTS[1:]:
        pad = _smooth_min(pad, _ellipse(x, y, part), BLEND)
    toes = min(_ellipse(x, y, toe) for toe in TOES)
    return min(pad, toes) <= 0.0


def make_paw():
    paw = Canvas(WIDTH, HEIGHT, BLACK)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if _inside(x + 0.5, y + 0.5):
                paw.put(x, y, PINK)
    return paw
