# SPDX-License-Identifier: GPL-2.0-or-later
"""The bar texture: a purple riveted plate in entries 1..11 (dark purple to light pink), 259x67 texels.

The bar face shows the nominal 256x64 texels stretched about 1.1 times across and 1.9 times down, so
every shape is drawn squashed vertically by that ratio: on the tumbling bar the bumps come out round.
The picture is a height field lit from the upper left: domed bumps on a staggered grid, small rivets
in the gaps between them, each casting a short shadow to the lower right, and a raised bevelled rim
along the top and the bottom edge of the face. A small fixed dither spreads the eleven ramp steps over
the smooth slopes. The horizontal pitch divides 256, so the pattern also runs on seamlessly into the
three spare columns right of the nominal texture.
"""

import math

from sheet_canvas import Canvas
from sheet_palette import TEXTURE_DARK, TEXTURE_LIGHT

WIDTH, HEIGHT = 259, 67     # texels reached by the face renderer: rows 132..198, columns 0..258
FACE_ROWS = 64              # the rows one face spans when drawn at full height
SQUASH = 1.9 / 1.1          # vertical stretch relative to horizontal on the bar

BUMP_PITCH_X = 16            # divides 256
BUMP_PITCH_Y = 8             # rows: 16 * sqrt(3) / 2 round units squashed, so the bumps pack hexagonally
BUMP_ROWS = (12, 20, 28, 36, 44, 52)
BUMP_RADIUS = 7.0           # in horizontal texels; the vertical radius is this / SQUASH
RIVET_RADIUS = 3.2
RIM_ROWS = 4.5              # plateau of each rim, in rows
RIM_HEIGHT = 2.2
SHADOW_SHIFT = (2.0, 2.0)   # texels right, and rows down in round units, that the shadows fall
SHADOW_DEPTH = 0.22

LIGHT = (-0.5, -0.6, 0.62)
BAYER4 = ((0, 8, 2, 10), (12, 4, 14, 6), (3, 11, 1, 9), (15, 7, 13, 5))


def _dome(du, dv, radius, height):
    q2 = (du * du + dv * dv) / (radius * radius)
    return height * math.sqrt(1.0 - q2) if q2 < 1.0 else 0.0


def _bump_centres(u, row):
    """The centres (column, row) of the bumps near a point; odd bump rows are shifted half a pitch."""
    for k, cy in enumerate(BUMP_ROWS):
        if abs(row - cy) > BUMP_PITCH_Y:
            continue
        shift = (k % 2) * BUMP_PITCH_X / 2
        cx = round((u - shift) / BUMP_PITCH_X) * BUMP_PITCH_X + shift
        for cxx in (cx - BUMP_PITCH_X, cx, cx + BUMP_PITCH_X):
            yield cxx, cy


def _rivet_height(u, row):
    """The rivets along both rims, centred on the rim plateau, half a pitch apart between the rims."""
    h = 0.0
    for k, cy in enumerate((RIM_ROWS / 2, FACE_ROWS - RIM_ROWS / 2)):
        shift = k * BUMP_PITCH_X / 2
        cx = round((u - shift) / BUMP_PITCH_X) * BUMP_PITCH_X + shift
        h = max(h, _dome(u - cx, (row - cy) * SQUASH, RIVET_RADIUS, RIVET_RADIUS * 0.8))
    return h


def _relief(u, row):
    """Height of the bumps at column u, face row `row` (fractional; heights in round units)."""
    h = 0.0
    for cx, cy in _bump_centres(u, row):
        h = max(h, _dome(u - cx, (row - cy) * SQUASH, BUMP_RADIUS, BUMP_RADIUS * 0.45))
    return h


def _rim(row):
    """A plateau along each long edge that slopes down over one row onto the plate."""
    inside = min(row, FACE_ROWS - row)
    if inside <= RIM_ROWS:
        return RIM_HEIGHT
    if inside <= RIM_ROWS + 1.0:
        return RIM_HEIGHT * (RIM_ROWS + 1.0 - inside)
    return 0.0


def _height(u, v):
    row = v % FACE_ROWS
    return max(_rim(row) + _rivet_height(u, row), _relief(u, row))


def _light(u, v):
    e = 0.25
    gx = (_height(u + e, v) - _height(u - e, v)) / (2 * e)
    gy = (_height(u, v + e) - _height(u, v - e)) / (2 * e) / SQUASH
    nx, ny, nz = -gx, -gy, 1.0
    lx, ly, lz = LIGHT
    return (nx * lx + ny * ly + nz * lz) / (math.sqrt(nx * nx + ny * ny + 1.0) * math.sqrt(lx * lx + ly * ly + lz * lz))


def _in_shadow(u, v):
    row = v % FACE_ROWS
    if _height(u, v) > 0.0:
        return False
    su, sv = u - SHADOW_SHIFT[0], row - SHADOW_SHIFT[1] / SQUASH
    return _relief(su, sv) > 0.0 or _rim(sv % FACE_ROWS) > 0.0 and sv % FACE_ROWS < FACE_ROWS / 2


def _tone(lit, flat, base):
    """Maps the light (-0.5 in the deepest shadow, `flat` on the bare plate, 1 facing the light) to 0..1."""
    if lit >= flat:
        return base + (lit - flat) / (1.0 - flat) * (1.0 - base)
    return max(0.0, base * (lit + 0.5) / (flat + 0.5))


def make_texture():
    texture = Canvas(WIDTH, HEIGHT, TEXTURE_DARK)
    lx, ly, lz = LIGHT
    flat = lz / math.sqrt(lx * lx + ly * ly + lz * lz)
    levels = TEXTURE_LIGHT - TEXTURE_DARK + 1
    base = 4.5 / levels         # the bare plate falls in the middle of a ramp step: no dither noise there
    for y in range(HEIGHT):
        for x in range(WIDTH):
            u, v = x + 0.5, y + 0.5
            value = _tone(_light(u, v), flat, base)
            if _in_shadow(u, v):
                value -= SHADOW_DEPTH
            dither = (BAYER4[y % 4][x % 4] + 0.5) / 16 - 0.5
            level = int(math.floor(value * levels + dither * 0.9))
            texture.put(x, y, TEXTURE_DARK + max(0, min(levels - 1, level)))
    return texture
