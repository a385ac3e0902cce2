#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the four scene pictures of retrace: title, flower, end banner and hidden-part faces.

    python3 tools/art/pictures.py [--out assets] [--preview DIR] [title|flower|end|faces ...]

Every picture is drawn from shapes in code (no source bitmaps) and written as an 8-bit indexed PNG
whose palette is the one the show displays it under. The output is the same on every run.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_pictures  # noqa: E402
import cli  # noqa: E402
import indexed_png  # noqa: E402
import scene_palettes  # noqa: E402
from shape_field import (Shape, bezier, circle, cut, dither_pick, ellipse, half_plane,  # noqa: E402
                         intersect, polygon, rect, ring, sample, stroke, transformed, union, wedge)

W, H = 320, 200


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.px = bytearray([colour]) * (width * height)

    def get(self, x, y):
        return self.px[y * self.width + x]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.px[y * self.width + x] = colour


def gradient_at(field, width, height, i):
    """Outward direction of the shape at pixel i, from neighbouring distances."""
    x, y = i % width, i // width
    l = field[i - 1] if x > 0 else field[i]
    r = field[i + 1] if x < width - 1 else field[i]
    u = field[i - width] if y > 0 else field[i]
    d = field[i + width] if y < height - 1 else field[i]
    gx, gy = r - l, d - u
    n = math.hypot(gx, gy)
    return (gx / n, gy / n) if n > 1e-9 else (0.0, 0.0)


# ---------------------------------------------------------------------------------------------------
# Title: "retrace" in bold italic lettering, crimson faces rounded like tubes and lit from the upper
# left with white glints, black outline and a dark extrusion, with a swash that leaves the last
# letter and runs back under the word.

TITLE_WHITE = 28
# The extruded sides, in the crimson's own shadow hues: one clean band for each way a side faces
# (a ramp with one value for every pixel of depth smears into mud), plum for the sides that turn
# up towards the light, wine for those facing right or down, dark wine for those facing both.
SIDE_RAMPS = ([79] * 6, [34] * 6, [48] * 6)

XH = 56.0          # x-height of the letters in their own units
TX, TY = 15.0, 11.0  # vertical and horizontal stroke weights


def _bowl(cx):
    return ring(cx, XH / 2, 14.5, XH / 2 - TY / 2, TX, TY)


def _letter_r(x0):
    stem = rect(x0, 0, x0 + TX, XH)
    shoulder = intersect(_bowl(x0 + 22), wedge(x0 + 22, XH / 2, 182, 300))
    tip_angle = math.radians(300)
    ball = circle(x0 + 22 + 14.5 * math.cos(tip_angle) + 1.5,
                  XH / 2 + (XH / 2 - TY / 2) * math.sin(tip_angle) + 4.0, 8.5)
    return union(stem, shoulder, ball), 38.0


def _letter_e(x0):
    cx, cy = x0 + 22, XH / 2
    bowl = cut(_bowl(cx), wedge(cx, cy + 3, 2, 44))
    bar = intersect(rect(x0 + 2, cy - 5, x0 + 42, cy + 4), ellipse(cx, cy, 22, XH / 2))
    return union(bowl, bar), 44.0


def _letter_t(x0):
    stem_top = -20.0
    stem = rect(x0 + 7, stem_top, x0 + 7 + TX, XH - 16)
    # The foot curls to the right into a flat terminal on the baseline.
    foot = intersect(ring(x0 + 7 + TX / 2 + 12, XH - 16, 12, 16 - TY / 2, TX, TY),
                     wedge(x0 + 7 + TX / 2 + 12, XH - 16, 90, 180))
    foot_end = rect(x0 + 26, XH - TY, x0 + 33, XH)
    # The crossbar sweeps up to the right like a brush stroke.
    bar = stroke([(x0 + 5, 6.5), (x0 + 17, 5.0), (x0 + 33, 1.5)], [4.5, 5.5, 3.5])
    # A slanted cut gives the top of the stem its calligraphic nib.
    top = cut(stem, half_plane(x0 + 7, stem_top + 6, 0.45, 1.0))
    return union(top, foot, foot_end, bar), 38.0


def _letter_a(x0):
    """Double-storey: a hook arches over from the upper left into the stem and a smaller bowl hangs
    from the stem below it, with an open eye between them, so the "a" keeps an outline of its own
    when its colours are washed out to the black lines alone."""
    hook_cx, hook_cy, hook_ry = x0 + 22, 20.0, 14.5
    hook = ring(hook_cx, hook_cy, 14.5, hook_ry, TX, TY)
    arch = intersect(hook, wedge(hook_cx, hook_cy, 215, 359.5))
    shoulder = intersect(hook, rect(x0 + 29, hook_cy - 30, x0 + 50, hook_cy))
    stem = rect(x0 + 29, hook_cy - 2, x0 + 29 + TX, XH)
    bowl_top, bowl_tx, bowl_ty = 26.0, 12.0, 8.0
    bowl = ring(x0 + 20, (XH + bowl_top) / 2, 14.0, (XH - bowl_top) / 2 - bowl_ty / 2, bowl_tx, bowl_ty)
    return union(arch, shoulder, stem, bowl), 44.0


def _letter_o(x0):
    """Not in the title; drawn in its hand to check that the title's "a" never reads as one."""
    return _bowl(x0 + 22), 44.0


def _letter_c(x0):
    cx, cy = x0 + 22, XH / 2
    return cut(_bowl(cx), wedge(cx, cy, -42, 42)), 44.0


TITLE_LETTERS = (_letter_r, _letter_e, _letter_t, _letter_r, _letter_a, _letter_c, _letter_e)
TITLE_GAP = 3.0


def _letter_spans(makers, gap):
    """Where each letter of a word starts and ends, in letter units."""
    spans = []
    x = 0.0
    for make in makers:
        _, advance = make(x)
        spans.append((x, x + advance))
        x += advance + gap
    return spans


def _title_word():
    spans = _letter_spans(TITLE_LETTERS, TITLE_GAP)
    parts = [make(x0)[0] for make, (x0, _) in zip(TITLE_LETTERS, spans)]
    right = spans[-1][1]
    # The swash leaves the foot of the last e, turns back under the word and ends in a curl.
    e0 = spans[-1][0]
    path = (bezier((e0 + 30, XH - 4), (e0 + 50, XH + 2), (e0 + 40, XH + 16), (e0 - 10, XH + 17), 18)
            + bezier((e0 - 10, XH + 17), (e0 - 80, XH + 18), (150, XH + 13), (70, XH + 15), 18)[1:]
            + bezier((70, XH + 15), (40, XH + 15.5), (6, XH + 14.5), (-9, XH + 13), 18)[1:])
    # ...and winds up into a curl under the first letter.
    for k in range(1, 25):
        a = math.radians(90 + 15 * k)
        rr = 8.5 - 5.0 * k / 24
        path.append((-9 + rr * math.cos(a), XH + 4.5 + rr * math.sin(a)))
    n = len(path)
    # Full at the letter, swelling a little on the way back, thin in the curl.
    radii = [max(1.7, 5.5 * (1 - i / (n - 1)) ** 0.8 + 1.0 * math.sin(math.pi * i / (n - 1)))
             for i in range(n)]
    swash = stroke(path, radii)
    return union(*parts, swash), right


def _local_extent(shape):
    """Bounding box of the inside of a shape given in its own units, found by sampling."""
    xs, ys = [], []
    x0, y0, x1, y1 = shape.box
    for iy in range(int(y0) - 2, int(y1) + 3):
        for ix in range(int(x0) - 2, int(x1) + 3):
            if shape(ix + 0.5, iy + 0.5) < 0:
                xs.append(ix)
                ys.append(iy)
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


# The title's faces are rounded strokes of one dark red lit from the upper left and a little in
# front: from the brightest red on the side turned to the light down to the darkest on the side
# turned away, with a white glint where a stroke's top turns its lit side fully to the light. The
# extrusion's wine lies darker than the faces' lit red, so that the letters stand in front of it.
TITLE_FACE_RAMP = (86, 64, 31, 30)
TITLE_GLINT = 28
TITLE_OUTLINE = 2.2     # pixels of black around the faces
TITLE_DEPTH = 6         # pixels the letters stand out towards the lower right


class LetteringStyle:
    """How lettering in the title's hand is coloured: the ground around it, the outline and its
    width in pixels, the extrusion's ramps from the letter backwards (one entry a pixel of depth;
    one ramp, or one for each step of SIDE_LIGHT_STEPS from the sides lit most to the least), and
    the faces. Bevelled faces take five values (see _face_level, from the edge turned away to the
    top); modelled ones a ramp from lit to shaded and a glint (see _model_faces)."""

    def __init__(self, back, outline, outline_width, side_ramps, faces, glint=None):
        self.back, self.outline, self.outline_width = back, outline, outline_width
        self.side_ramps, self.faces = side_ramps, faces
        self.glint = glint

    @property
    def depth(self):
        return len(self.side_ramps[0])

    @property
    def modelled(self):
        return self.glint is not None


TITLE_STYLE = LetteringStyle(TITLE_WHITE, 0, TITLE_OUTLINE, SIDE_RAMPS, TITLE_FACE_RAMP, TITLE_GLINT)
TITLE_SLANT = 0.24
# The light comes from the upper left, as in every picture of the show.
TITLE_LIGHT = (-0.6, -0.8)


class LetteringFrame:
    """Lettering in letter units slanted like the title's and fitted, with its outline and
    extrusion, into a box (x0, y0, x1, y1) of the picture."""

    def __init__(self, word, box):
        lx0, ly0, lx1, ly1 = _local_extent(word)
        x0, y0, x1, y1 = box
        sheared_left = lx0 - TITLE_SLANT * (ly1 - XH)
        sheared_right = lx1 - TITLE_SLANT * (ly0 - XH)
        self.scale = min((x1 - x0) / (sheared_right - sheared_left), (y1 - y0) / (ly1 - ly0))
        self.left = x0 + ((x1 - x0) - self.scale * (sheared_right - sheared_left)) / 2 - self.scale * sheared_left
        self.top = y0 + ((y1 - y0) - self.scale * (ly1 - ly0)) / 2 - self.scale * ly0

    def to_local(self, x, y):
        ly = (y - self.top) / self.scale
        return (x - self.left) / self.scale + TITLE_SLANT * (ly - XH), ly


class TitleFrame(LetteringFrame):
    """Where the title's lettering lies on the picture, fitted from the whole word so that any
    letter drawn alone lands where it stands in the word."""

    def __init__(self):
        word, self.word_width = _title_word()
        # Fit the slanted word into columns 15..311 and rows 12..106; the outline and the
        # extrusion towards the lower right take the rest of the white frame. The ripple drags rows
        # up to 15 pixels to the left, so the word sits right of centre.
        super().__init__(word, (15.0, 12.0, 311.0, 106.0))
        self.word = word

    def to_picture(self, lx, ly):
        return self.left + self.scale * (lx - TITLE_SLANT * (ly - XH)), self.top + self.scale * ly


# What each pixel of the lettering is before it is shaded.
BACK, FACE, OUTLINE, SIDE = "back", "face", "outline", "side"


def _clean_edges(kinds, width, height):
    """Takes out one-pixel notches and bumps: a pixel three of whose four neighbours are of one other
    kind becomes that kind, until none is left, so every edge steps cleanly."""
    changed = True
    while changed:
        changed = False
        for y in range(height):
            for x in range(width):
                own = kinds[y * width + x]
                counts = {}
                for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                    other = kinds[ny * width + nx] if 0 <= nx < width and 0 <= ny < height else BACK
                    if other != own:
                        counts[other] = counts.get(other, 0) + 1
                for other, n in counts.items():
                    if n >= 3:
                        kinds[y * width + x] = other
                        changed = True
                        break


def _inked(field, width, height, style):
    """The pixels of the faces and their outline. A modelled face's outline is the ring of pixels
    within the outline's width of a face pixel, so that it follows the face's own steps at an even
    width, with no run doubled where the offset curve would round a step differently."""
    if not style.modelled:
        return [d < style.outline_width for d in field]
    reach = int(style.outline_width)
    ring_offsets = [(dx, dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)
                    if dx * dx + dy * dy <= style.outline_width ** 2]
    inked = [d < 0 for d in field]
    face = list(inked)
    for y in range(height):
        for x in range(width):
            if face[y * width + x]:
                for dx, dy in ring_offsets:
                    if 0 <= x + dx < width and 0 <= y + dy < height:
                        inked[(y + dy) * width + x + dx] = True
    return inked


def _lettering_kinds(field, width, height, style):
    """Face, outline, the extrusion behind, or the ground around, for every pixel; then the
    extrusion gets a one-pixel outline where it meets the ground."""
    kinds = [BACK] * (width * height)
    depth_of = [0] * (width * height)
    inked = _inked(field, width, height, style)
    for y in range(height):
        for x in range(width):
            i = y * width + x
            if field[i] < 0:
                kinds[i] = FACE
            elif inked[i]:
                kinds[i] = OUTLINE
            else:
                for k in range(1, style.depth + 1):
                    if x >= k and y >= k and inked[(y - k) * width + x - k]:
                        kinds[i], depth_of[i] = SIDE, k
                        break
    _clean_edges(kinds, width, height)
    rim = []
    for y in range(height):
        for x in range(width):
            if kinds[y * width + x] != SIDE:
                continue
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if not (0 <= nx < width and 0 <= ny < height) or kinds[ny * width + nx] == BACK:
                    rim.append(y * width + x)
                    break
    for i in rim:
        kinds[i] = OUTLINE
    _clean_edges(kinds, width, height)
    if style.modelled:
        _part_extrusions(kinds, depth_of, _ink_owners(field, inked, width, height, style), width, height)
        _clean_edges(kinds, width, height)
    for i, kind in enumerate(kinds):
        if kind == SIDE and depth_of[i] == 0:
            # Cleaning turned white into side: it takes the depth of a side neighbour.
            depth_of[i] = max(depth_of[j] for j in (i - 1, i + 1, i - width, i + width) if 0 <= j < len(kinds))
    return kinds, depth_of


def _flood(starts, inside, width, height):
    """The pixels (as indices) 4-connected to `starts` through pixels for which `inside` holds,
    `starts` among them."""
    reached = list(dict.fromkeys(starts))
    seen, todo = set(reached), list(reached)
    while todo:
        i = todo.pop()
        x, y = i % width, i // width
        for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
            j = ny * width + nx
            if 0 <= nx < width and 0 <= ny < height and j not in seen and inside(j):
                seen.add(j)
                reached.append(j)
                todo.append(j)
    return reached


def _ink_owners(field, inked, width, height, style):
    """Which stroke each inked pixel belongs to: the faces' connected pieces are numbered, and an
    outline pixel takes the number of the nearest face pixel within the outline's width."""
    owner = [-1] * (width * height)
    pieces = 0
    for start in range(width * height):
        if field[start] >= 0 or owner[start] >= 0:
            continue
        for i in _flood([start], lambda j: field[j] < 0, width, height):
            owner[i] = pieces
        pieces += 1
    reach = int(style.outline_width) + 1
    nearest_first = sorted(((dx, dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)),
                           key=lambda d: d[0] * d[0] + d[1] * d[1])
    ring = list(owner)
    for y in range(height):
        for x in range(width):
            i = y * width + x
            if not inked[i] or owner[i] >= 0:
                continue
            for dx, dy in nearest_first:
                if 0 <= x + dx < width and 0 <= y + dy < height and owner[(y + dy) * width + x + dx] >= 0:
                    ring[i] = owner[(y + dy) * width + x + dx]
                    break
    return ring


# Neighbouring pixels of extrusion this many pixels of depth apart lie on different sheets: the
# nearer runs in front of the farther.
SHEET_STEP = 2


def _part_extrusions(kinds, depth_of, owners, width, height):
    """Where one letter's extrusion runs behind another's, or a stroke's behind its own nearer
    stroke, the two would meet as one flat plane of wine: the nearer sheet (the one drawn back from
    its letter by fewer pixels) gets the outline along the seam, as an edge in front would."""
    def owner(i):
        k = depth_of[i]
        return owners[i - k * width - k] if k else -1
    seam = set()
    for y in range(height):
        for x in range(width):
            i = y * width + x
            if kinds[i] != SIDE or not depth_of[i]:
                continue
            for j in ((i + 1) if x + 1 < width else None, (i + width) if y + 1 < height else None):
                if j is None or kinds[j] != SIDE or not depth_of[j]:
                    continue
                if owner(i) != owner(j) or abs(depth_of[i] - depth_of[j]) >= SHEET_STEP:
                    seam.add(i if depth_of[i] <= depth_of[j] else j)
    for i in seam:
        kinds[i] = OUTLINE


def render_lettering(shape, frame, width=W, height=H, style=TITLE_STYLE):
    """The title's treatment of any lettering given in letter units: crimson faces bevelled
    towards a light in the upper left, a clean black outline, and a wine extrusion towards the
    lower right, on white (or as `style` colours them)."""
    return lettering_layer(shape, frame, width, height, style)[0]


def lettering_layer(shape, frame, width, height, style):
    """render_lettering's picture and what each of its pixels is (FACE, OUTLINE, SIDE or BACK)."""
    picture_shape = transformed(shape, frame.to_local, (0, 0, width, height))
    field = sample(picture_shape, width, height)
    kinds, depth_of = _lettering_kinds(field, width, height, style)
    _close_pinholes(kinds, width, height)
    if style.modelled:
        _close_pinholes(kinds, width, height, SIDE)
    canvas = Canvas(width, height, style.back)
    for y in range(height):
        for x in range(width):
            i = y * width + x
            kind = kinds[i]
            if kind == OUTLINE:
                canvas.put(x, y, style.outline)
            elif kind == SIDE:
                depth = min(max(depth_of[i], 1), style.depth)
                ramp = style.side_ramps[_side_facing(field, width, height, x, y, depth, len(style.side_ramps))]
                canvas.put(x, y, ramp[depth - 1])
    if style.modelled:
        _model_faces(canvas, kinds, field, frame, width, height, style)
        _smooth_faces(canvas, kinds, width, height, SIDE)
        return canvas, kinds
    for y in range(height):
        levels = [_face_level(kinds, width, height, x, y) if kinds[y * width + x] == FACE else None
                  for x in range(width)]
        # The highlight shows only in runs long enough to read as light along a top, never as a
        # speck on a curve's step.
        x = 0
        while x < width:
            end = x
            while end < width and levels[end] == 4:
                end += 1
            if end - x < TOP_RUN_MIN:
                for k in range(x, end):
                    levels[k] = 3
            x = max(end, x + 1)
        for x, level in enumerate(levels):
            if level is not None:
                canvas.put(x, y, style.faces[level])
    _smooth_faces(canvas, kinds, width, height)
    _smooth_faces(canvas, kinds, width, height, SIDE)
    return canvas, kinds


TOP_RUN_MIN = 3
# How much light the extruded sides catch, from the most lit ramp to the least: a side is as lit as
# the letter's edge it is drawn back from faces the light.
SIDE_LIGHT_STEPS = (-0.45, -0.9)


def _side_facing(field, width, height, x, y, depth, ramps):
    """Which of the style's side ramps colours the extruded side at (x, y), drawn `depth` pixels
    back from the letter's edge: the edge's outward direction against the light."""
    if ramps == 1:
        return 0
    i = (y - depth) * width + x - depth
    nx, ny = gradient_at(field, width, height, i) if 0 <= i < len(field) else (0.0, 0.0)
    light = nx * TITLE_LIGHT[0] + ny * TITLE_LIGHT[1]
    for k, step in enumerate(SIDE_LIGHT_STEPS[:ramps - 1]):
        if light > step:
            return k
    return ramps - 1


def _close_pinholes(kinds, width, height, kind=BACK):
    """White caught in a few pixels between letters, their outlines and extrusions reads as a hole
    punched through the lettering: it becomes outline. So does, when `kind` is SIDE, a pocket of
    extrusion caught between outlines, which would read as a speck."""
    seen = [False] * (width * height)
    for start in range(width * height):
        if seen[start] or kinds[start] != kind:
            continue
        region = _flood([start], lambda j: kinds[j] == kind, width, height)
        for i in region:
            seen[i] = True
        if len(region) <= 12:
            for i in region:
                kinds[i] = OUTLINE


def _face_level(kinds, width, height, x, y):
    """The letters are bevelled strokes lit from the upper left: a band of light two pixels wide
    along the edges that face the light, the one-pixel highlight along the tops, the body of the
    stroke in the middle value, and two darker steps along the edges turned away. Each pixel's
    shade comes from which of its near neighbours lie off the face, so the bands keep an even
    width along every stroke. The level indexes the style's faces, from away to top."""
    def off(dx, dy):
        nx, ny = x + dx, y + dy
        return not (0 <= nx < width and 0 <= ny < height) or kinds[ny * width + nx] != FACE
    if off(0, -1):
        return 4
    if off(-1, 0) or off(-1, -1) or off(-2, 0) or off(0, -2):
        return 3
    if off(1, 0) or off(0, 1):
        return 0
    if off(1, 1) or off(2, 0) or off(0, 2):
        return 1
    return 2


def _smooth_faces(canvas, kinds, width, height, kind=FACE):
    """A face pixel (or one of `kind`) unlike every pixel of its kind beside it is a speck: it
    takes their commonest value."""
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            i = y * width + x
            if kinds[i] != kind:
                continue
            around = [canvas.get(nx, ny) for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
                      if kinds[ny * width + nx] == kind]
            own = canvas.get(x, y)
            if around and own not in around:
                canvas.put(x, y, max(set(around), key=around.count))


# The light on the title's modelled faces: from the upper left as in every picture, and enough
# from the front that the middle of a stroke keeps the lit red.
TITLE_LIGHT_3D = (-0.52, -0.58, 0.63)
# The light at which a face pixel steps down the ramp, one threshold between each two values.
TITLE_FACE_STEPS = (0.6, 0.35, 0.0)
# How close to the mirror direction of the light a stroke's surface must turn to show the glint.
TITLE_GLINT_MIN = 0.93


def _edge_points(field, width, height):
    """Points of the lettering's edge between pixel centres, where the distance field crosses 0."""
    points = []
    for y in range(height):
        for x in range(width):
            a = field[y * width + x]
            for dx, dy in ((1, 0), (0, 1)):
                if x + dx < width and y + dy < height:
                    b = field[(y + dy) * width + x + dx]
                    if (a < 0) != (b < 0):
                        t = a / (a - b)
                        points.append((x + dx * t, y + dy * t))
    return points


# The edge's points are looked up in square cells of this many pixels a side.
EDGE_CELL = 4


def _edge_distances(field, kinds, width, height):
    """For every face pixel, its distance in pixels to the nearest point of the edge and the way
    to it. The letters' own distance fields measure a join of two strokes from each stroke alone,
    which would put a crease where they meet; the distance to the edge itself runs smoothly
    through the join."""
    cells = {}
    for px, py in _edge_points(field, width, height):
        cells.setdefault((int(px) // EDGE_CELL, int(py) // EDGE_CELL), []).append((px, py))
    widest = max(width, height) // EDGE_CELL + 1
    nearest = {}
    for y in range(height):
        for x in range(width):
            if kinds[y * width + x] != FACE:
                continue
            cx, cy = x // EDGE_CELL, y // EDGE_CELL
            best, way = math.inf, (0.0, 0.0)
            # Cells in rings round the pixel's own, until no nearer point can lie further out.
            for reach in range(widest + 1):
                if best <= (reach - 1) * EDGE_CELL:
                    break
                ring_cells = [(gx, gy) for gx in range(cx - reach, cx + reach + 1)
                              for gy in range(cy - reach, cy + reach + 1)
                              if max(abs(gx - cx), abs(gy - cy)) == reach]
                for cell in ring_cells:
                    for px, py in cells.get(cell, ()):
                        d = math.hypot(px - x, py - y)
                        if d < best:
                            best, way = d, ((px - x) / max(d, 1e-9), (py - y) / max(d, 1e-9))
            nearest[x, y] = (best if best < math.inf else 0.0), way
    return nearest


def _depth_at(depths, x, y):
    """The distance from the edge between face pixels; 0 off the face."""
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = x - x0, y - y0

    def get(px, py):
        return depths.get((px, py), (0.0,))[0]
    return ((get(x0, y0) * (1 - fx) + get(x0 + 1, y0) * fx) * (1 - fy)
            + (get(x0, y0 + 1) * (1 - fx) + get(x0 + 1, y0 + 1) * fx) * fy)


def _stroke_normal(depths, x, y):
    """The surface of a stroke at a face pixel, taking the stroke as round across: it rises from
    the edge to the stroke's middle line, where the distance from the edge is greatest. The
    normal tilts out towards the nearest edge as far as the pixel lies from the middle."""
    depth, (gx, gy) = depths[x, y]
    deepest, step = depth, 0.35
    for k in range(1, 60):
        d = _depth_at(depths, x - gx * step * k, y - gy * step * k)
        if d > deepest:
            deepest = d
        elif d < deepest - 0.5:
            break
    across = max(0.0, min(1.0, 1.0 - depth / deepest)) if deepest > 0 else 0.0
    up = math.sqrt(1.0 - across * across)
    return gx * across, gy * across, up


def _model_faces(canvas, kinds, field, frame, width, height, style):
    """Shades every stroke as a round form lit from TITLE_LIGHT_3D: the style's ramp from the side
    turned to the light to the side turned away, so straight strokes ramp across and bowls round
    their curve, and the glint where a stroke's upper side mirrors the light towards the eye."""
    lx, ly, lz = _unit(*TITLE_LIGHT_3D)
    hx, hy, hz = _unit(lx, ly, lz + 1.0)
    depths = _edge_distances(field, kinds, width, height)
    normals = {(x, y): _stroke_normal(depths, x, y) for x, y in depths}
    mirror = {}
    for x, y in normals:
        # Each normal is averaged with its neighbours' so that the steps of the ramp and the
        # glints run smoothly along the strokes and through the joins.
        sx = sy = sz = 0.0
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                near = normals.get((x + dx, y + dy))
                if near is not None:
                    w = (2 - abs(dx)) * (2 - abs(dy))
                    sx, sy, sz = sx + w * near[0], sy + w * near[1], sz + w * near[2]
        nx, ny, nz = _unit(sx, sy, sz)
        level = sum(1 for step in TITLE_FACE_STEPS if nx * lx + ny * ly + nz * lz < step)
        canvas.put(x, y, style.faces[level])
        shine = nx * hx + ny * hy + nz * hz
        if shine > TITLE_GLINT_MIN and frame.to_local(x + 0.5, y + 0.5)[1] < XH / 2:
            mirror[x, y] = shine, math.atan2(ny, nx)
    _clean_ramp(canvas, kinds, width, height, style.faces)
    ground = _ground(kinds, width, height)
    outer = {p: lit for p, lit in mirror.items() if _faces_ground(p, depths[p], kinds, ground, width, height)}
    spots, swells = _brightest_spots(outer)
    glint = _glint_shape(spots, kinds, width, height)
    # A streak swells a pixel where it shines most, so that it tapers towards its ends.
    glint |= {(x + dx, y + dy) for x, y in swells for dx in (0, 1) for dy in (0, 1)
              if kinds[(y + dy) * width + x + dx] == FACE and all(
                  kinds[(y + dy + ny) * width + x + dx + nx] == FACE for nx in (-1, 0, 1) for ny in (-1, 0, 1))}
    for x, y in glint:
        canvas.put(x, y, style.glint)
    # A red pixel the glint's edge leaves with none of its value beside it takes the value most
    # of its red neighbours have.
    for x, y in {(x + dx, y + dy) for x, y in glint for dx in (-1, 0, 1) for dy in (-1, 0, 1)} - glint:
        own = canvas.get(x, y)
        around = [canvas.get(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)
                  if (dx or dy) and kinds[(y + dy) * width + x + dx] == FACE and (x + dx, y + dy) not in glint]
        if kinds[y * width + x] == FACE and around and own not in around:
            canvas.put(x, y, max(set(around), key=around.count))


# A glint on a straight stroke, or where strokes cross, is a spot this many pixels across from
# the point where it shines most: there the surface mirrors the light along a line that would run
# down the whole stem. On a bowl it is a streak along the curve, over the crest that shines within
# GLINT_CREST of the brightest, when that crest is at least GLINT_BOWL_CREST pixels long and turns
# at least GLINT_BOWL_BEND radians a pixel along it (a crossing turns as much, but over a longer
# crest), reaching a pixel past the crest and GLINT_REACH_MOST at most.
GLINT_REACH, GLINT_CREST, GLINT_BOWL_CREST, GLINT_BOWL_BEND, GLINT_REACH_MOST = 1.5, 0.015, 3.0, 0.045, 9.0
# The longest bowls show a second, smaller glint further round their curve, this many pixels
# beyond the end of the first.
SECOND_GLINT_CREST, SECOND_GLINT_GAP = 8.5, 2.5
# A streak is a pixel wider over this share of its reach either side of where it shines most.
GLINT_SWELL = 0.35


def _ground(kinds, width, height):
    """The ground's pixels that reach the picture's edge, as against the counters inside letters."""
    edge = [y * width + x for y in range(height) for x in (0, width - 1)]
    edge += [y * width + x for x in range(width) for y in (0, height - 1)]
    return set(_flood([i for i in edge if kinds[i] == BACK], lambda j: kinds[j] == BACK, width, height))


def _faces_ground(point, depth, kinds, ground, width, height):
    """Whether the edge nearest to a face pixel parts the letter from the ground, not from a counter
    or from the lettering behind: a glint against a counter would read as a hole."""
    (x, y), (distance, (gx, gy)) = point, depth
    for k in range(1, int(distance + TITLE_OUTLINE + 6)):
        px, py = int(round(x + gx * k)), int(round(y + gy * k))
        if not (0 <= px < width and 0 <= py < height):
            return True
        kind = kinds[py * width + px]
        if kind not in (FACE, OUTLINE):
            return py * width + px in ground
    return False


def _brightest_spots(shine):
    """Each group of pixels that mirror the light (each as its shine and the way its surface
    faces), cut to those near its brightest: a spot on a straight stroke, a streak as long as the
    curve turns on a bowl, and on the bowls that turn most a second spot further round."""
    spots, swells, seen = set(), set(), set()
    for start in shine:
        if start in seen:
            continue
        group, todo = [], [start]
        seen.add(start)
        while todo:
            x, y = todo.pop()
            group.append((x, y))
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    q = (x + dx, y + dy)
                    if q in shine and q not in seen:
                        seen.add(q)
                        todo.append(q)
        bx, by = max(group, key=lambda p: (shine[p][0], p))
        facing = shine[bx, by][1]
        crest = [p for p in group if shine[p][0] >= shine[bx, by][0] - GLINT_CREST]
        length = max(math.hypot(p[0] - bx, p[1] - by) for p in crest)
        turns = [math.remainder(shine[p][1] - facing, math.tau) for p in crest]
        bowl = length >= GLINT_BOWL_CREST and (max(turns) - min(turns)) / length >= GLINT_BOWL_BEND
        reach = min(length + 1.0, GLINT_REACH_MOST) if bowl else GLINT_REACH
        spots.update(p for p in group if math.hypot(p[0] - bx, p[1] - by) <= reach)
        if bowl:
            swells.update(p for p in group if math.hypot(p[0] - bx, p[1] - by) <= reach * GLINT_SWELL)
        if bowl and length >= SECOND_GLINT_CREST:
            far = [p for p in group if math.hypot(p[0] - bx, p[1] - by) >= reach + SECOND_GLINT_GAP]
            if far:
                ex, ey = max(far, key=lambda p: (shine[p][0], p))
                spots.update((ex + dx, ey + dy) for dx in (0, 1) for dy in (0, 1))
    return spots, swells


PLUS = ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1))


def _glint_shape(mirror, kinds, width, height):
    """The glints: where the surface mirrors the light, closed over the gaps a stroke's steps leave
    between them, inside the face away from its outline, and made of squares of at least two by two
    pixels, so that each reads as a streak or a spot of light with a clean edge and never as a
    speck, a scratch or a row of dots."""
    grown = {(x + dx, y + dy) for x, y in mirror for dx, dy in PLUS}
    closed = {(x, y) for x, y in grown if all((x + dx, y + dy) in grown for dx, dy in PLUS)}

    def inside(x, y):
        return (0 < x < width - 1 and 0 < y < height - 1
                and all(kinds[(y + dy) * width + x + dx] == FACE for dx in (-1, 0, 1) for dy in (-1, 0, 1)))
    spots = {(x, y) for x, y in closed if inside(x, y)}
    glint = set()
    for x, y in spots:
        square = ((x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1))
        if all(p in spots for p in square):
            glint.update(square)
    changed = True
    while changed:
        changed = False
        for x, y in list(glint) + [(x + dx, y + dy) for x, y in glint for dx, dy in PLUS[1:]]:
            lit = sum((x + dx, y + dy) in glint for dx, dy in PLUS[1:])
            if (x, y) in glint and lit <= 1:
                glint.discard((x, y))
                changed = True
            elif (x, y) not in glint and lit >= 3 and inside(x, y):
                glint.add((x, y))
                changed = True
    return glint


def _clean_ramp(canvas, kinds, width, height, ramp):
    """The faces step through the ramp one value at a time and in clusters: where a stroke's
    surface turns sharply (at a corner, or where strokes join) a pixel two or more values darker
    than one beside it is lightened a value, and no pixel stands alone in its value."""
    step = {v: k for k, v in enumerate(ramp)}
    for _ in range(CLEANING_ROUNDS):
        _cluster_values(canvas, kinds, width, height)
        changed = False
        for y in range(1, height - 1):
            for x in range(1, width - 1):
                if kinds[y * width + x] != FACE:
                    continue
                own = step[canvas.get(x, y)]
                lightest = min((step[canvas.get(nx, ny)] for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
                                if kinds[ny * width + nx] == FACE), default=own)
                if own - lightest > 1:
                    canvas.put(x, y, ramp[own - 1])
                    changed = True
        if not changed:
            return


# Rounds of cleaning the faces' values at most; draw_title refuses a picture whose faces are not
# clean by then.
CLEANING_ROUNDS = 50


def _cluster_values(canvas, kinds, width, height):
    """No face pixel stands alone in its value, nor pokes one pixel into another value: such a
    pixel takes the value of the neighbours around it, until none is left."""
    for _ in range(CLEANING_ROUNDS):
        changed = False
        for y in range(1, height - 1):
            for x in range(1, width - 1):
                if kinds[y * width + x] != FACE:
                    continue
                own = canvas.get(x, y)
                around = [canvas.get(nx, ny) for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
                          if kinds[ny * width + nx] == FACE]
                others = [v for v in around if v != own]
                near = [canvas.get(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)
                        if (dx or dy) and kinds[(y + dy) * width + x + dx] == FACE]
                if others and (max(others.count(v) for v in others) >= 3 or own not in near):
                    canvas.put(x, y, max(set(others), key=others.count))
                    changed = True
        if not changed:
            return


def draw_title():
    frame = TitleFrame()
    canvas = render_lettering(frame.word, frame)
    # Two sparkles twinkle on the lettering: over the first letter and over the last.
    for gx, gy in ((-4.0, -24.0), (frame.word_width - 8, -8.0)):
        _draw_sparkle(canvas, *frame.to_picture(gx, gy))
    faults = check_pictures.edge_faults(canvas.px, W, H, check_pictures.title_kind)
    if faults:
        raise SystemExit("title: %d notches, bumps or orphans on the outlines, the first at %s" % (len(faults), faults[0]))
    faults = check_pictures.ramp_faults(canvas.px, W, H, scene_palettes.base_palette())
    if faults:
        raise SystemExit("title: %d jumps or specks in the faces' ramp, the first at %s" % (len(faults), faults[0]))
    differences = check_pictures.a_o_differences(title_letter_tiles(frame))
    if min(differences) < check_pictures.A_O_DIFFERENCE:
        raise SystemExit("title: the \"a\" reads as an \"o\" under some palette of its fade")
    return canvas


def title_letter_tiles(frame=None):
    """The title's "a" drawn alone where it stands in the word, and an "o" in the same place and
    hand, as the same rectangle of picture: the "a" must never read as an "o". `frame` is the
    title's TitleFrame when the caller has one already."""
    if frame is None:
        frame = TitleFrame()
    spans = _letter_spans(TITLE_LETTERS, TITLE_GAP)
    x0, x1 = spans[TITLE_LETTERS.index(_letter_a)]
    tiles = []
    for make in (_letter_a, _letter_o):
        canvas = render_lettering(make(x0)[0], frame)
        left = int(frame.to_picture(x0 - 6, XH + 6)[0]) - 2
        right = int(frame.to_picture(x1 + 6, -6)[0]) + 2 + TITLE_DEPTH
        top, bottom = int(frame.to_picture(0, -6)[1]), int(frame.to_picture(0, XH + 6)[1]) + TITLE_DEPTH
        tiles.append([[canvas.get(x, y) for x in range(left, right + 1)] for y in range(top, bottom + 1)])
    return tiles


# A sparkle: four-pointed, crimson inside a black rim with a white heart like the glints on the
# letters, its rays two pixels wide to the tip so that they end square instead of in single
# pixels.
SPARKLE = [
    "......##......",
    "......##......",
    ".....#99#.....",
    ".....#99#.....",
    ".....#99#.....",
    "...###99###...",
    "##9999WW9999##",
    "##9999WW9999##",
    "...###99###...",
    ".....#99#.....",
    ".....#99#.....",
    ".....#99#.....",
    "......##......",
    "......##......",
]


def _draw_sparkle(canvas, cx, cy):
    top, left = int(round(cy)) - len(SPARKLE) // 2, int(round(cx)) - len(SPARKLE[0]) // 2
    for dy, row in enumerate(SPARKLE):
        for dx, ch in enumerate(row):
            if ch != ".":
                canvas.put(left + dx, top + dy, {"#": 0, "9": TITLE_FACE_RAMP[0], "W": TITLE_GLINT}[ch])


# ---------------------------------------------------------------------------------------------------
# Flower: tone-on-tone crimson in five values, one per 32-entry palette block. A flower with stem,
# leaves and a bud grows in the lower left (the flower scene raises it into place; its lower part is
# also the twisting column's texture), the petals of a big blossom reach in from the upper right
# corner, and a few fallen petals and seeds drift between them. The flower scene moves the two parts
# in as copies of rows 94..199, columns 0..95 and rows 0..109, columns 187..318; whatever lies
# outside those (the fallen bits, the blossom's last row and column)
# appears only once the whole picture is shown, and the figure zoom tints each value's region
# differently.

BG, DIM, MID, LIT, DARK = 32, 64, 96, 128, 160
LOWER_LEFT = (0, 95, 95, 199)     # columns and rows, inclusive
UPPER_RIGHT = (188, 0, 319, 110)
LOOSE_PIXELS = 100


def _paint(canvas, shape, colour, clip, outline=None):
    """Fills a shape into the canvas inside clip, its outermost pixel in the outline colour if given."""
    x0, y0, x1, y1 = shape.box
    cx0, cy0, cx1, cy1 = clip
    for y in range(max(cy0, int(y0) - 1), min(cy1, int(y1) + 1) + 1):
        for x in range(max(cx0, int(x0) - 1), min(cx1, int(x1) + 1) + 1):
            d = shape(x + 0.5, y + 0.5)
            if d < 0:
                canvas.put(x, y, outline if outline is not None and d > -1.0 else colour)


# The flower's values from dark to light: a ramp of the five, the background among them. The shapes
# are shaded in ramp levels (indices into it) and turned into values once every shape is down.
FLOWER_RAMP = [DARK, BG, DIM, MID, LIT]
L_DARK, L_BG, L_DIM, L_MID, L_LIT = range(len(FLOWER_RAMP))

# The one light of the picture: from the upper left and a little in front (z toward the viewer).
_LIGHT = (-0.52, -0.58, 0.63)
_FLAT = _LIGHT[2] / math.sqrt(sum(c * c for c in _LIGHT))

# The flower head is drawn PIXEL_ASPECT times as wide as tall, so that it shows round on the 4:3
# screen.
HEAD_SQUASH = 1.2
# Where a shape in front lays its shadow on the one behind: the pixels up to this far from it, away
# from the light (the big blossom, drawn larger, casts longer shadows).
SHADOW_REACH = 3
BLOSSOM_SHADOW_REACH = 6
# How far the shapes' shadow falls on the ground beyond their outline.
DROP_SHADOW_REACH = 2
BLOSSOM_DROP_SHADOW_REACH = 3


def _unit(x, y, z=0.0):
    n = math.sqrt(x * x + y * y + z * z)
    return (x / n, y / n, z / n) if n > 1e-9 else (0.0, 0.0, 0.0)


def _lighting(nx, ny, nz):
    """How much brighter than a flat face a surface of normal (nx, ny, nz) is: 0 for flat."""
    nx, ny, nz = _unit(nx, ny, nz)
    lx, ly, lz = _unit(*_LIGHT)
    return nx * lx + ny * ly + nz * lz - _FLAT


def _level(t, lowest, highest):
    """A brightness 0..1 as one of the ramp levels lowest..highest, in even bands with no dither."""
    span = highest - lowest + 1
    return lowest + max(0, min(span - 1, int(math.floor(t * span))))


def _tone(t, lowest, highest):
    """A brightness 0..1 as a tone: a level lowest..highest with its share toward the next, for
    the plate to mix where two bands meet (the bands fall where _level puts them)."""
    span = highest - lowest + 1
    return float(max(lowest, min(highest, lowest + t * span - 0.5)))


# Where a shape's tone nears the border of two levels, the plate mixes them in a 2x2 ordered
# pattern (quarter, half, three quarters) over this share of a level either side of it: five
# values make a ramp of nine, and no curve of the picture is a flat field with a hard step.
MIX_REACH = 0.22
MIX_PATTERN = ((0.125, 0.625), (0.875, 0.375))


class _Spine:
    """A shape along a polyline with a half-width per point. locate(x, y) gives, for a point inside,
    (t along 0..1, signed distance across, half-width there, unit direction along)."""

    def __init__(self, points, radii):
        self.points, self.radii = points, radii
        lengths = [math.hypot(bx - ax, by - ay) for (ax, ay), (bx, by) in zip(points, points[1:])]
        self.starts = [sum(lengths[:k]) for k in range(len(lengths))]
        self.lengths = lengths
        self.total = sum(lengths)
        pad = max(radii) + 1
        self.box = (min(p[0] for p in points) - pad, min(p[1] for p in points) - pad,
                    max(p[0] for p in points) + pad, max(p[1] for p in points) + pad)

    def locate(self, x, y):
        best = None
        for k, ((ax, ay), (bx, by)) in enumerate(zip(self.points, self.points[1:])):
            vx, vy = bx - ax, by - ay
            length2 = vx * vx + vy * vy
            f = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / length2))
            qx, qy = ax + vx * f, ay + vy * f
            distance = math.hypot(x - qx, y - qy)
            radius = self.radii[k] + (self.radii[k + 1] - self.radii[k]) * f
            if distance < radius and (best is None or distance - radius < best[0]):
                ux, uy = vx / math.sqrt(length2), vy / math.sqrt(length2)
                across = (x - ax) * -uy + (y - ay) * ux
                t = (self.starts[k] + self.lengths[k] * f) / self.total
                best = (distance - radius, t, across, radius, ux, uy)
        return None if best is None else best[1:]


class _Plate:
    """The ramp levels drawn so far and the shape that owns each pixel. Keys grow from back to front;
    shapes of one group (a stem and the leaf growing from it) meet without a seam."""

    def __init__(self, clip):
        self.clip = clip
        self.level = {}
        self.tone = {}
        self.owner = {}
        self.group = {}
        self.casts = set()
        self.marks = {}
        self.floors = {}
        self.next_key = 0

    def add(self, box, shade, group=None, casts=True, squash_about=None):
        """Draws a shape over the others: shade(x, y) gives its ramp level at a point (an int), or
        a tone (a float, see _tone) that mix() turns into a pattern where it nears the border of
        two levels; None outside. With squash_about (a row), the shape is drawn in the head's round
        coordinates."""
        key = self.next_key
        self.next_key += 1
        self.group[key] = key if group is None else group
        if casts:
            self.casts.add(key)
        x0, y0, x1, y1 = box
        if squash_about is not None:
            y0 = squash_about + (y0 - squash_about) / HEAD_SQUASH
            y1 = squash_about + (y1 - squash_about) / HEAD_SQUASH
        cx0, cy0, cx1, cy1 = self.clip
        for y in range(max(cy0, int(y0) - 1), min(cy1, int(y1) + 1) + 1):
            for x in range(max(cx0, int(x0) - 1), min(cx1, int(x1) + 1) + 1):
                px, py = x + 0.5, y + 0.5
                if squash_about is not None:
                    py = squash_about + (py - squash_about) * HEAD_SQUASH
                value = shade(px, py)
                if value is None:
                    continue
                if isinstance(value, float):
                    self.tone[(x, y)] = value
                    value = int(math.floor(value + 0.5))
                else:
                    self.tone.pop((x, y), None)
                self.level[(x, y)] = value
                self.owner[(x, y)] = key
        return key

    def cast_shadows(self, onto, reach=SHADOW_REACH):
        """The shapes in front darken the ones behind (keys in `onto`) by a level where they stand
        between them and the light."""
        shaded = []
        for (x, y), key in self.owner.items():
            if key not in onto:
                continue
            for step in range(1, reach + 1):
                other = self.owner.get((x - step, y - step))
                if other is not None and other > key and other in self.casts and self.group[other] != self.group[key]:
                    shaded.append((x, y))
                    break
        for p in shaded:
            self.level[p] = max(L_BG, self.level[p] - 1)
            if p in self.tone:
                self.tone[p] = max(float(L_BG), self.tone[p] - 1.0)

    def mix(self):
        """Once the bands are calm: where a tone lies near the border of two levels, the pattern
        of the two, so that the curve reads as a ramp."""
        for (x, y), tone in self.tone.items():
            k = int(math.floor(tone))
            off = tone - k - 0.5
            if abs(off) < MIX_REACH:
                share = off / (2 * MIX_REACH) + 0.5
                self.level[(x, y)] = k + 1 if share > MIX_PATTERN[y % 2][x % 2] else k

    def calm(self):
        """A pixel unlike all four of its neighbours in its own shape, or unlike all eight, takes
        their level: the bands of the ramp keep clean edges, with no lone specks."""
        for _ in range(2):
            changes = {}
            for (x, y), key in self.owner.items():
                near = [self.level[n] for n in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
                        if self.owner.get(n) == key]
                around = near + [self.level[n] for n in ((x - 1, y - 1), (x + 1, y - 1), (x - 1, y + 1), (x + 1, y + 1))
                                 if self.owner.get(n) == key]
                if (len(near) >= 3 and self.level[(x, y)] not in near
                        or len(around) >= 5 and self.level[(x, y)] not in around):
                    changes[(x, y)] = max(set(near or around), key=(near or around).count)
            self.level.update(changes)

    def mark(self, x, y, step):
        """Moves a pixel of a shape `step` levels up or down the ramp once the bands are calm: the
        single pixels that are meant (seeds, glints)."""
        self.marks[(x, y)] = step

    def raise_to(self, x, y, level):
        """After the marks, a pixel of a shape at least at `level`: a seed's lit lip that must
        show light on a heart drawn dark."""
        self.floors[(x, y)] = level

    def outline(self):
        """The darkest value round every shape and one pixel of it wherever one lies over another:
        under the flower scene's crimson the five values lie close, so these lines carry the shapes.
        A seam is drawn on the covered shape's side, along the edge of the one in front."""
        seams = []
        for (x, y), key in self.owner.items():
            for n in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                other = self.owner.get(n)
                if other is None or (other > key and self.group[other] != self.group[key]):
                    seams.append((x, y))
                    break
        for (x, y), step in self.marks.items():
            if (x, y) in self.level:
                self.level[(x, y)] = max(L_BG, min(L_LIT, self.level[(x, y)] + step))
        for (x, y), level in self.floors.items():
            if (x, y) in self.level:
                self.level[(x, y)] = max(self.level[(x, y)], level)
        for p in seams:
            self.level[p] = L_DARK

    def drop_shadow(self, reach):
        """The ground, up to `reach` pixels away from the light beyond every shape, in the darkest
        value: the shapes stand off the ground, which on the twisting column lies close to their
        darker values."""
        cx0, cy0, cx1, cy1 = self.clip
        for (x, y) in list(self.owner):
            for step in range(1, reach + 1):
                p = (x + step, y + step)
                if p not in self.owner and cx0 <= p[0] <= cx1 and cy0 <= p[1] <= cy1:
                    self.level[p] = L_DARK

    def paint(self, canvas):
        for (x, y), value in self.level.items():
            canvas.put(x, y, FLOWER_RAMP[value])


def _locate_short_of_tip(spine, x, y):
    """Where (x, y) lies along the spine, or None outside it or in the last thin run of its tip:
    a blade or a leaf ends in a point, not in a thread of outline."""
    found = spine.locate(x, y)
    if found is None or (found[2] < 1.1 and found[0] > 0.5):
        return None
    return found


def _tube(spine, lowest, highest, lift=0.5, gain=1.6, droop=0.0):
    """A round stem or blade: lit along its side toward the light, shaded along the other."""
    def shade(x, y):
        found = _locate_short_of_tip(spine, x, y)
        if found is None:
            return None
        t, across, radius, ux, uy = found
        c = max(-0.97, min(0.97, across / radius))
        z = math.sqrt(1 - c * c)
        light = _lighting(-uy * c + ux * droop, ux * c + uy * droop, z)
        return _level(lift + gain * light, lowest, highest)
    return shade


def _leaf_shade(spine, lowest, highest):
    """A leaf folded up along its midrib: the half whose rim faces the light a level above the
    other, each half rounding from the fold toward its rim (the lit one lighter outward, the
    shaded one darkest in the fold), a light midrib catching the light, and a lit rim along the lit
    half's edge; a level darker where it leaves the stem."""
    lx, ly = _LIGHT[0], _LIGHT[1]

    def shade(x, y):
        found = _locate_short_of_tip(spine, x, y)
        if found is None:
            return None
        t, across, radius, ux, uy = found
        vx, vy = -uy, ux
        side = 1.0 if across >= 0 else -1.0
        lit_half = (vx * side * lx + vy * side * ly) > 0
        if abs(across) < 0.55 and 0.06 < t < 0.8:
            return highest
        if lit_half and radius - abs(across) < 1.1 and 0.12 < t < 0.9:
            return highest
        out = min(1.0, abs(across) / max(1.0, radius))
        if lit_half:
            tone = highest - 1.15 + 0.95 * out
        else:
            tone = highest - 2.15 + 0.9 * out
        tone -= 1.0 * max(0.0, 1.0 - t / 0.14) + 0.5 * max(0.0, t - 0.75) / 0.25
        return max(float(lowest), min(float(highest), tone))
    return shade


def _petal_spine(base, angle, length, width, tip_round=0.35):
    """A petal from base outwards: narrow at the base, widest past the middle, a round tip."""
    a = math.radians(angle)
    ux, uy = math.cos(a), math.sin(a)
    points, radii = [], []
    steps = 14
    for k in range(steps + 1):
        t = k / steps
        points.append((base[0] + ux * length * t, base[1] + uy * length * t))
        if t < 1 - tip_round:
            r = 0.28 + 0.72 * math.sin(math.pi / 2 * t / (1 - tip_round))
        else:
            r = math.sqrt(max(0.0, 1 - ((t - 1 + tip_round) / tip_round) ** 2))
        radii.append(max(0.4, width / 2 * r))
    return _Spine(points, radii)


def _petal_shade(spine, lowest, highest, lift, gain=1.2, dome=0.25, cup=1.1, base_dark=0.4):
    """A petal lit from the upper left: rounded across, so its side toward the light is light and
    the other side shaded; sloping down away from the flower's heart, so the petals on the heart's
    upper left are the lighter; darker toward its base in the cup of the flower."""
    def shade(x, y):
        found = spine.locate(x, y)
        if found is None:
            return None
        t, across, radius, ux, uy = found
        vx, vy = -uy, ux
        c = max(-0.98, min(0.98, across / radius))
        slope = cup * c
        light = _lighting(vx * slope + ux * dome, vy * slope + uy * dome, 1.0)
        t_light = lift + gain * light - base_dark * max(0.0, 1.0 - t / 0.4) ** 2
        return _tone(t_light, lowest, highest)
    return shade


# The seeds of a heart sit on a spiral, each turned this far from the last (the golden angle), so
# that they pack evenly and the eye finds the spiral's arms.
SEED_TURN = math.radians(137.508)


def _seed_head(plate, cx, cy, radius, seed_spacing=2.7, lowest=L_DIM, highest=L_LIT, glint=0, lip=None):
    """The flower's heart: a dome lit on its upper left inside a darker rim, its seeds on a spiral,
    each a small pit, shadowed on the side toward the light and lit on its far lip (up to `lip` at
    least, where given), with a glint of light on the dome's upper left where no seed sits (raised
    up to `glint` levels more, for a heart drawn dark)."""
    def shade(x, y):
        dx, dy = x - cx, y - cy
        q = (dx * dx + dy * dy) / (radius * radius)
        if q >= 1:
            return None
        z = math.sqrt(1 - q) + 0.2
        tone = _tone(0.3 + 1.3 * _lighting(dx / radius, dy / radius, z), lowest, highest)
        if q > 0.72:
            tone = max(float(lowest), tone - 0.6)     # the rim where the dome turns under
        return tone
    key = plate.add((cx - radius, cy - radius, cx + radius, cy + radius), shade, squash_about=cy)
    glint_x, glint_y = cx - radius * 0.38, cy - radius * 0.38 / HEAD_SQUASH
    if glint:
        for y in range(int(glint_y) - 3, int(glint_y) + 4):
            for x in range(int(glint_x) - 3, int(glint_x) + 4):
                # Its middle the lightest, a ring a level less round it: a round glint, not a block.
                off = math.hypot(x + 0.5 - glint_x, (y + 0.5 - glint_y) * HEAD_SQUASH)
                if plate.owner.get((x, y)) == key and off < radius * 0.3:
                    plate.mark(x, y, glint if off < radius * 0.17 else glint - 1)
    step = seed_spacing / math.sqrt(math.pi)
    pits = []
    n = 0
    while step * math.sqrt(n + 0.5) < radius - 1.6:
        r, a = step * math.sqrt(n + 0.5), n * SEED_TURN
        n += 1
        sx = int(math.floor(cx + r * math.cos(a)))
        sy = int(math.floor(cy + r * math.sin(a) / HEAD_SQUASH))
        if math.hypot(sx + 0.5 - glint_x, (sy + 0.5 - glint_y) * HEAD_SQUASH) < radius * 0.32:
            continue
        if plate.owner.get((sx, sy)) == key and (sx, sy) not in plate.marks:
            pits.append((sx, sy))
    taken = set(pits)
    for sx, sy in pits:
        plate.mark(sx, sy, -1)
        far = (sx + 1, sy + 1) if (sx + 1, sy + 1) not in taken else (sx + 1, sy)
        if far not in taken and far not in plate.marks and plate.owner.get(far) == key:
            plate.mark(far[0], far[1], 1)
            if lip is not None:
                plate.raise_to(far[0], far[1], lip)
    return key


# The crease down the middle of each of the small flower's front petals.
PETAL_CREASE = ((0.0, 0.3, 0.72),)


def _spine_point(spine, t, c, squash_about=None):
    """The point a share t along a petal's spine and c of its half-width across it (toward the
    side locate() counts positive), on the picture."""
    f = max(0.0, min(1.0, t)) * (len(spine.points) - 1)
    k = min(len(spine.points) - 2, int(f))
    f -= k
    (ax, ay), (bx, by) = spine.points[k], spine.points[k + 1]
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length
    radius = spine.radii[k] + (spine.radii[k + 1] - spine.radii[k]) * f
    x = ax + (bx - ax) * f - uy * c * radius
    y = ay + (by - ay) * f + ux * c * radius
    if squash_about is not None:
        y = squash_about + (y - squash_about) / HEAD_SQUASH
    return x, y


def _flower_head(plate, cx, cy):
    """Five back petals between five front ones, the front ones casting their shadow on those behind
    and creased down their middle, and the seeded heart on top. Returns the front petals' creases
    as (key, point) for once the bands are calm."""
    back = set()
    for k in range(5):
        spine = _petal_spine((cx, cy), -90 + 36 + 72 * k + 8, 30, 13)
        back.add(plate.add(spine.box, _petal_shade(spine, L_DIM, L_MID, 0.5), group="back",
                           squash_about=cy))
    creases = []
    for k in range(5):
        spine = _petal_spine((cx, cy), -90 + 72 * k + 8, 31, 15)
        key = plate.add(spine.box, _petal_shade(spine, L_DIM, L_LIT, 0.74), squash_about=cy)
        creases.append((key, lambda t, c, spine=spine: _spine_point(spine, t, c, cy)))
    front = set(range(plate.next_key - 5, plate.next_key))
    # A dark heart with a bright glint: the one mark the twisting column's wash of petals keeps.
    _seed_head(plate, cx, cy, 9.5, lowest=L_BG, highest=L_DIM, glint=2, lip=L_MID)
    plate.cast_shadows(back | front)
    return creases


def _lower_left_flower(canvas):
    plate = _Plate((0, 95, 95, 199))
    # Grass at the foot, drawn first so that stems and leaves cross in front of it.
    blades = ((4, -6, 18), (11, 4, 26), (20, 9, 14), (63, -5, 22), (72, 7, 30), (92, 4, 22))
    for gx, lean, height in blades:
        path = bezier((gx, 201), (gx, 201 - height * 0.6), (gx + lean * 0.4, 201 - height * 0.9),
                      (gx + lean, 201 - height), 8)
        spine = _Spine(path, [2.6, 2.5, 2.3, 2.1, 1.9, 1.6, 1.3, 1.0, 0.8])
        plate.add(spine.box, _tube(spine, L_DIM, L_LIT, lift=0.4), casts=False)
    grass = set(range(plate.next_key))
    # The bud on a tall thin stem of its own, right of the flower; its tip touches the part's top row.
    bud_stem = _Spine(bezier((56, 201), (58, 172), (75, 146), (78, 121), 14), [2.0] * 7 + [1.7] * 8)
    plate.add(bud_stem.box, _tube(bud_stem, L_DIM, L_LIT, lift=0.62), group="bud")
    bud = _petal_spine((78.5, 120), -82, 25, 13, tip_round=0.5)
    plate.add(bud.box, _petal_shade(bud, L_DIM, L_LIT, 0.66, dome=-0.2, cup=1.4, base_dark=0.2), group="bud")
    # Its cup: a small round knot where the stem meets the bud.
    calyx = _Spine([(78.0, 124.5), (78.4, 121.5)], [3.6, 3.4])
    plate.add(calyx.box, _tube(calyx, L_DIM, L_MID))
    # Main stem from the bottom edge up under the head, and two leaves growing from it.
    stem = _Spine(bezier((42, 201), (38, 178), (48, 160), (44, 128), 16), [3.0] * 9 + [2.6] * 8)
    plate.add(stem.box, _tube(stem, L_DIM, L_LIT, lift=0.62), group="stem")
    for base, c1, c2, tip, width in (((41, 183), (28, 171), (14, 170), (2, 160), 7.5),
                                     ((45, 171), (58, 158), (70, 159), (81, 147), 6.5)):
        path = bezier(base, c1, c2, tip, 18)
        radii = [max(0.8, width * math.sin(math.pi * min(1.0, (k / 18) ** 0.75))) for k in range(19)]
        radii[0] = 1.5
        leaf = _Spine(path, radii)
        plate.add(leaf.box, _leaf_shade(leaf, L_DIM, L_LIT), group="stem")
    plate.cast_shadows(grass)
    creases = _flower_head(plate, 42, 127)
    plate.calm()
    plate.mix()
    for key, point in creases:
        _veins(plate, key, point, 0.0, PETAL_CREASE)
    _shade_column_edges(plate)
    plate.outline()
    plate.drop_shadow(DROP_SHADOW_REACH)
    plate.paint(canvas)


# The twisting column cuts its texture from rows 100..199 of the lower left part and spreads about
# its first 86 columns over each face: these columns show at a face's edges, where under the
# column's palette the lighter values come close to its pink ground. Forms there stay in shadow, so
# the column keeps its outline; the motif is drawn clear of the right ones.
TEXTURE_ROWS = (100, 199)
TEXTURE_EDGE_COLUMNS = ((0, 2), (83, 87))


def _shade_column_edges(plate):
    for (x, y), level in plate.level.items():
        if (TEXTURE_ROWS[0] <= y <= TEXTURE_ROWS[1]
                and any(x0 <= x <= x1 for x0, x1 in TEXTURE_EDGE_COLUMNS)):
            plate.level[(x, y)] = min(level, L_BG)


def _petal(base, angle, length, width):
    """A petal from its base outwards along `angle` (degrees, screen): narrow at the base, widest
    two thirds out, with a rounded tip. Also returns the mapping of a point to (distance along the
    petal, signed distance across it as a share of the half-width there) and its inverse."""
    bx, by = base
    a = math.radians(angle)
    ux, uy = math.cos(a), math.sin(a)
    nx, ny = uy, -ux      # the petal's left, looking out from the base

    def half_width(t):
        if t < 0.68:
            return 2.5 + (width / 2 - 2.5) * math.sin(math.pi / 2 * t / 0.68)
        return width / 2 * math.sqrt(max(0.0, 1 - ((t - 0.68) / 0.32) ** 2))
    steps = 40
    left = [(bx + ux * length * t + nx * half_width(t), by + uy * length * t + ny * half_width(t))
            for t in (k / steps for k in range(steps + 1))]
    right = [(bx + ux * length * t - nx * half_width(t), by + uy * length * t - ny * half_width(t))
             for t in (k / steps for k in range(steps, -1, -1))]
    shape = polygon(left + right[1:-1])

    def frame(x, y):
        dx, dy = x - bx, y - by
        along = dx * ux + dy * uy
        return along, (dx * nx + dy * ny) / max(1.0, half_width(max(0.0, min(1.0, along / length))))

    def point(t, c):
        across = c * max(1.0, half_width(t))
        return bx + ux * length * t + nx * across, by + uy * length * t + ny * across
    return shape, frame, point, (ux, uy)


# Where the light meets a big petal: a spot on the lit half (as shares along it and across toward
# the light), two fifths of the way out from its heart.
HIGHLIGHT_AT = (0.42, 0.5)
HIGHLIGHT_SIZE = (0.16, 0.22)


def _blossom_petal_shade(base, angle, length, width, lowest, highest, rim=True, body=L_DIM):
    """A long petal of the big blossom: two halves, each rounded, meeting in a groove down its
    middle, so the lit half rises from the middle value at the groove to the lightest at its rim and
    the shaded half from the groove's dark toward its rim; darker toward its base in the heart's
    shadow and toward its tip, and swelling to the lightest value where the light meets the lit
    half. The levels meet in mixed bands, not steps. With `rim`, a line of the lightest value just
    inside its edge toward the light, and past its base the petal's rim keeps to `body` and
    lighter, so that it stands off the ground; without, the petal lies behind the others, in their
    shade, lighter on its side toward the light."""
    shape, frame, point, (ux, uy) = _petal(base, angle, length, width)
    vx, vy = uy, -ux
    lit_side = -1.0 if vx * _LIGHT[0] + vy * _LIGHT[1] < 0 else 1.0

    def shade(x, y):
        d = shape(x, y)
        if d >= 0:
            return None
        along, c = frame(x, y)
        c = max(-0.98, min(0.98, c))
        t = along / length
        toward = c * lit_side       # -1 at the shaded rim, 0 in the groove, 1 at the lit rim
        fall = 0.9 * max(0.0, 1.0 - t / 0.38) ** 2 + 0.4 * max(0.0, t - 0.8) / 0.2
        ht, hc = HIGHLIGHT_AT
        spot = ((t - ht) / HIGHLIGHT_SIZE[0]) ** 2 + ((c - hc * lit_side) / HIGHLIGHT_SIZE[1]) ** 2
        swell = max(0.0, 1.0 - spot) ** 0.7
        if rim and toward > 0.08 and t > 0.16:
            # The lit half rounds up from the groove to its rim: the middle value at the groove,
            # the lightest along the rim and where the light meets it.
            across = (toward - 0.08) / 0.9
            tone = highest - 1.15 + 1.1 * across ** 0.8 - fall + 1.1 * swell
            tone = max(lowest + 0.8, min(float(highest), tone))
        elif rim:
            # The shaded half: darkest in the groove, rising toward its rim where the ground throws
            # light back.
            across = max(0.0, -toward) / 0.98
            tone = lowest + 0.2 + 1.5 * across ** 1.2 + 0.45 * math.sin(math.pi * min(1.0, t)) - fall
            tone = max(float(lowest), min(highest - 1.3, tone))
        else:
            # A petal behind: in the others' shade, lighter on its side toward the light.
            tone = lowest + 0.3 + 0.75 * (toward + 1.0) + 0.4 * (t - 0.5) - 0.6 * fall + 0.7 * swell
            tone = max(body - 0.6, min(highest - 0.3, tone))
        if rim and _in_tip_notch(along, (x - base[0]) * vx + (y - base[1]) * vy, length, width):
            return None
        if rim and t > 0.3 and d > -2.2:
            tone = max(tone, float(body))     # light thrown back from the ground, along the shaded rim
        if rim and -2.2 < d < -1.0 and c * lit_side > 0.55 and 0.22 < t < 0.9:
            return highest
        return tone
    return shape.box, shade, point


# The notches cut into a big petal's tip, at these shares of its half-width across: each a V
# opening outward along the petal, TIP_NOTCH_DEPTH pixels deep and TIP_NOTCH_OPENING wide either
# side at the rim, so the tip ends in three even lobes, not a plain round.
TIP_NOTCHES = (-0.42, 0.42)
TIP_NOTCH_DEPTH = 5.0
TIP_NOTCH_OPENING = 2.6


def _in_tip_notch(along, across, length, width):
    for at in TIP_NOTCHES:
        rim = length * (0.68 + 0.32 * math.sqrt(1 - at * at))     # the round tip's edge there
        into = along - (rim - TIP_NOTCH_DEPTH)
        if into > 0 and abs(across - at * width / 2) < TIP_NOTCH_OPENING * into / TIP_NOTCH_DEPTH:
            return True
    return False


# The veins of a big petal, as (share across, first and last share along): a crease down the
# middle and two either side, fanning out with the petal and fading before its tip.
BLOSSOM_VEINS = ((0.0, 0.06, 0.8), (-0.3, 0.12, 0.74), (0.3, 0.12, 0.7),
                 (-0.62, 0.2, 0.66), (0.62, 0.2, 0.62))


def _curve_pixels(points):
    """The pixels of a curve through points, one wide: 8-connected, with no doubled corners."""
    pixels = []
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        n = max(1, int(math.ceil(2 * math.hypot(bx - ax, by - ay))))
        for k in range(n + 1):
            p = (int(math.floor(ax + (bx - ax) * k / n)), int(math.floor(ay + (by - ay) * k / n)))
            if not pixels or pixels[-1] != p:
                pixels.append(p)
    clean = []
    for i, p in enumerate(pixels):
        if clean and i + 1 < len(pixels):
            q, r = clean[-1], pixels[i + 1]
            if abs(q[0] - r[0]) <= 1 and abs(q[1] - r[1]) <= 1:
                continue     # a corner between two diagonal neighbours doubles the line
        clean.append(p)
    return clean


def _veins(plate, key, point, bow, veins=BLOSSOM_VEINS, depth=1):
    """Marks a petal's veins `depth` levels darker than the petal round them where it shows (one
    level over their last third, so they fade toward the tip), bowed across by `bow` of the
    half-width at their middle so they follow the petal's curve."""
    for c, t0, t1 in veins:
        steps = 30
        points = []
        for k in range(steps + 1):
            t = t0 + (t1 - t0) * k / steps
            points.append(point(t, c + bow * math.sin(math.pi * (t - t0) / (t1 - t0))))
        pixels = _curve_pixels(points)
        for i, (x, y) in enumerate(pixels):
            if plate.owner.get((x, y)) != key:
                continue
            # A vein along the edge of a band takes the darker side's next value all the way, not
            # the value under each of its pixels, which would break it into dashes.
            around = [plate.level[q] for q in ((x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                      if plate.owner.get(q) == key]
            step = depth if i < len(pixels) * 2 // 3 else 1
            plate.mark(x, y, min(around) - step - plate.level[(x, y)])


def _upper_right_blossom(canvas):
    """A big blossom whose heart lies just beyond the top right corner: three long petals reach into
    the picture, two shorter ones behind them, and a rim of the seeded heart shows in the corner."""
    plate = _Plate(UPPER_RIGHT)
    heart = (331.0, -13.0)
    back = set()
    veins = []
    for angle, length, width in ((153, 126, 40), (118, 122, 40)):
        box, shade, point = _blossom_petal_shade(heart, angle, length, width, L_BG, L_MID, rim=False)
        key = plate.add(box, shade)
        back.add(key)
        veins.append((key, point))
    # The outer petals' tips just touch the part's left edge and its bottom row.
    for angle, length, width in ((171, 144.3, 46), (136, 140, 48), (100, 126.6, 44)):
        box, shade, point = _blossom_petal_shade(heart, angle, length, width, L_BG, L_LIT)
        veins.append((plate.add(box, shade), point))
    _seed_head(plate, heart[0], heart[1], 31.0, seed_spacing=4.0)
    plate.cast_shadows(set(range(plate.next_key - 1)), BLOSSOM_SHADOW_REACH)
    plate.calm()
    plate.mix()
    for key, point in veins:
        _veins(plate, key, point, 0.08, depth=2)
    plate.outline()
    plate.drop_shadow(BLOSSOM_DROP_SHADOW_REACH)
    plate.paint(canvas)


# Loose petals and seeds that drifted off the blossom, drawn pixel by pixel: L light, M middle, D dim,
# lit from the upper left like everything else. They have no dark rim: on the background the darkest
# value hardly shows, and a shape must read by the pixels that do.
FALLEN_PETALS = [
    ["..MMM...",
     ".MLLLMM.",
     "MLLLLMMD",
     ".MMMMMD.",
     "..DDD..."],
    ["...MM.",
     "..MLLM",
     ".MLLMD",
     "MLLMD.",
     "MMMD..",
     ".DD..."],
    [".MM...",
     "MLLM..",
     "MLLMM.",
     ".MMMMD",
     "..MMMD",
     "...DD."],
    ["..MM...",
     ".MLLM..",
     "MLLLMM.",
     ".MMMMMD",
     "..DDD.."],
]
SEEDS = [
    [".M",
     "LM",
     "MD"],
    ["L.",
     "MM",
     ".D"],
]
# Where each lies (top left corner) and which one. They come to exactly LOOSE_PIXELS.
FALLEN = [(160, 38, 0), (130, 92, 1), (186, 146, 2), (262, 128, 3)]
SCATTERED = [(112, 58, 0), (226, 176, 1)]
LOOSE_GROUP_MIN = 3


def _loose_bits(canvas):
    """Fallen petals and seeds outside the two moving parts; they appear once the whole picture is
    shown."""
    colours = {"L": LIT, "M": MID, "D": DIM}
    for x, y, k in FALLEN:
        canvas_draw(canvas, x, y, FALLEN_PETALS[k], colours)
    for x, y, k in SCATTERED:
        canvas_draw(canvas, x, y, SEEDS[k], colours)
    if count_loose(canvas) != LOOSE_PIXELS:
        raise SystemExit("flower: loose pixels come to %d, not %d" % (count_loose(canvas), LOOSE_PIXELS))


def canvas_draw(canvas, x0, y0, rows, colours):
    for dy, row in enumerate(rows):
        for dx, ch in enumerate(row):
            if ch in colours:
                canvas.put(x0 + dx, y0 + dy, colours[ch])


def inside(box, x, y):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def count_loose(canvas):
    return sum(1 for y in range(H) for x in range(W)
               if canvas.get(x, y) != BG and not inside(LOWER_LEFT, x, y) and not inside(UPPER_RIGHT, x, y))


def draw_flower():
    canvas = Canvas(W, H, BG)
    _lower_left_flower(canvas)
    _upper_right_blossom(canvas)
    _loose_bits(canvas)
    return canvas


# ---------------------------------------------------------------------------------------------------
# End banner: a pink ribbon with folded tails, "the end" in white, and white balls, in rows 0..102
# on black. The closing scene raises it in strips of 21 rows.

PINKS = [81, 82, 83, 84, 85]       # deep to light
RIBBON_EDGE = 86
BALL_SHADE = 87
WHITE = 28
BANNER_ROWS = 103


def _letter_h(x0):
    arch = intersect(_bowl(x0 + 22), half_plane(0, XH / 2, 0, 1))
    return union(rect(x0, -20, x0 + TX, XH), arch, rect(x0 + 29, XH / 2, x0 + 29 + TX, XH)), 44.0


def _letter_n(x0):
    arch = intersect(_bowl(x0 + 22), half_plane(0, XH / 2, 0, 1))
    return union(rect(x0, 0, x0 + TX, XH), arch, rect(x0 + 29, XH / 2, x0 + 29 + TX, XH)), 44.0


def _letter_d(x0):
    return union(_bowl(x0 + 22), rect(x0 + 29, -20, x0 + 29 + TX, XH)), 44.0


def _word(makers, gap, space):
    x = 0.0
    parts = []
    for make in makers:
        if make is None:
            x += space
            continue
        shape, advance = make(x)
        parts.append(shape)
        x += advance + gap
    return union(*parts), x - gap


# The banner's lettering: faces white with a light grey and a pale pink for the sides turned away,
# outlined in the ribbon's dark red, standing out in deep pink.
END_STYLE = LetteringStyle(0, RIBBON_EDGE, 1.6, ([81, 81, 81, 81],), (85, BALL_SHADE, WHITE, WHITE, WHITE))


# The ribbon: a band arched so that its ends lie BAND_ARCH rows lower than its middle, whose ends
# turn back into folds; behind each fold a tail, narrower, TAIL_DROP rows lower, hangs on outwards
# along the same arch and ends in a swallowtail.
BAND_LEFT, BAND_RIGHT = 40, 279
BAND_TOP, BAND_HEIGHT, BAND_ARCH = 1, 64, 12.5
TAIL_DROP, TAIL_HEIGHT, TAIL_OUTER, TAIL_UNDER = 39, 41, 3, 29
NOTCH_DEPTH = 15
# The band's face from its top to its bottom: the lit top, deepening downwards; the seam of a hem
# under its top edge, and over its bottom edge a hem whose rolled edge catches the light.
BAND_RAMP = [85, 84, 84, 83, 83, 82, 82, 81]
BAND_HEMS = {4: 83, BAND_HEIGHT - 4: 83}
# Where the band turns back at its ends: the left end turns to the light and gets a lit ridge, the
# right end turns away and darkens over END_SHADE columns, two steps over the last half of them.
END_RIDGE, END_SHADE = 2, 12
# The band's ends stand square to the arch where it leaves them, leaning in a column every
# END_LEAN_ROWS rows downwards (the arch's slope there is close to a fifth), in even steps.
END_LEAN_ROWS = 5
# The tails' face, a step darker than the band's: a lit lip along the top, deepening downwards, and
# a step lighter over the TAIL_LIT_END columns of the outer ends, which turn to the light.
TAIL_RAMP = [84, 83, 83, 82, 82, 81]
TAIL_LIT_END = 12
# Rows of shade the band casts on what lies behind it, below it and (lit from the left) right of it.
BAND_SHADOW = 2
# The fold where the ribbon turns under from its back into the tail: a crease of dark red, the
# tail's face beyond it turning up to the light over FOLD_LIGHT rows (lightest at the crease), the
# back before it in shade, deepening from the crease towards the band.
FOLD_LIGHT = (85, 85, 84, 84)
FOLD_BACK = (82, 81, 81)


def _arch(x):
    """Rows the ribbon lies lower at column x than in its middle."""
    u = (x + 0.5 - BAND_LEFT) / (BAND_RIGHT + 1 - BAND_LEFT)
    return BAND_ARCH * (2 * u - 1) ** 2


def _arch_steps():
    """The arch in whole rows for every column right of the middle: the rounded curve's runs of
    columns put in order, longest at the middle, so that its steps only ever shorten outwards
    (rounding alone can give a run one column shorter than the next)."""
    middle = (BAND_LEFT + BAND_RIGHT + 1) // 2
    drops = [round(_arch(x)) for x in range(middle, W)]
    runs = []
    for k, drop in enumerate(drops):
        if k and drop == drops[k - 1]:
            runs[-1][1] += 1
        else:
            runs.append([drop, 1])
    lengths = sorted((length for _, length in runs[:-1]), reverse=True) + [runs[-1][1]]
    steps = []
    for (drop, _), length in zip(runs, lengths):
        steps += [drop] * length
    return middle, steps


ARCH_MIDDLE, ARCH_STEPS = _arch_steps()


def _band_top(x):
    """The band's top row at column x, the same either side of the middle."""
    k = x - ARCH_MIDDLE if x >= ARCH_MIDDLE else ARCH_MIDDLE - 1 - x
    return BAND_TOP + (ARCH_STEPS[k] if k < len(ARCH_STEPS) else round(_arch(x)))


def _band_end(y, side):
    """The band's last column on `side` (-1 left, 1 right) in row y."""
    lean = max(0, y - _band_top(BAND_LEFT)) // END_LEAN_ROWS
    return BAND_LEFT + lean if side < 0 else BAND_RIGHT - lean


def _in_band(x, y):
    top = _band_top(x)
    return top <= y <= top + BAND_HEIGHT and _band_end(y, -1) <= x <= _band_end(y, 1)


def _tail_ends(side):
    """The outer and the inner end column of the tail on `side` (-1 left, 1 right)."""
    if side < 0:
        return TAIL_OUTER, BAND_LEFT + TAIL_UNDER
    return W - 1 - TAIL_OUTER, BAND_RIGHT - TAIL_UNDER


def _tail_rows(x, side):
    """The first and last row of the tail on `side` at column x and the rows the swallowtail's
    notch leaves out between them (None, None where it leaves none), or None beyond the tail."""
    outer, inner = _tail_ends(side)
    reach = (x - outer) * side    # columns beyond the outer end; negative inside
    # The outer end's own column would hold only the notch's two corner pixels, each a bump.
    if reach >= 0 or (x - inner) * -side > 0:
        return None
    top = _band_top(x) + TAIL_DROP
    bottom = top + TAIL_HEIGHT - 1
    # The notch: a V from the outer end's corners to a point NOTCH_DEPTH columns in, at mid height.
    depth = -reach
    if depth < NOTCH_DEPTH:
        half = (TAIL_HEIGHT - 1) / 2 * (1 - depth / NOTCH_DEPTH)
        middle = (top + bottom) / 2
        return top, bottom, middle - half, middle + half
    return top, bottom, None, None


def _in_tail(x, y, side):
    rows = _tail_rows(x, side) if 0 <= x < W else None
    if rows is None:
        return False
    top, bottom, gap_top, gap_bottom = rows
    if not top <= y <= bottom:
        return False
    return gap_top is None or not gap_top < y < gap_bottom


def _draw_tail(canvas, side):
    """One tail of the ribbon behind the band and the fold that joins them. The tail is lit from
    the upper left like the band: a lit lip along its top, deepening downwards, lighter towards its
    outer end, in the band's shade where the band lies over it. Under the band's bottom corner the
    ribbon folds: its back, in shade, runs from under the band down to a diagonal crease, beyond
    which the tail's face turns up to the light and out towards its end."""
    bottom_row = _band_top(BAND_LEFT) + BAND_HEIGHT
    corner = _band_end(bottom_row, side)
    outer, inner = _tail_ends(side)
    fold = (inner - corner) * -side
    # The crease runs straight from the band's bottom corner to the tail's bottom at its inner end.
    crease_top = _band_top(corner) + BAND_HEIGHT
    crease_bottom = _band_top(inner) + TAIL_DROP + TAIL_HEIGHT - 1
    for x in range(W):
        rows = _tail_rows(x, side)
        if rows is None:
            continue
        top, bottom = rows[0], rows[1]
        band_bottom = _band_top(x) + BAND_HEIGHT
        under = (x - corner) * -side    # columns in from the band's bottom corner, under the fold
        crease_y = crease_top + under / fold * (crease_bottom - crease_top)
        for y in range(top, bottom + 1):
            if not _in_tail(x, y, side):
                continue
            if any(not _in_tail(x + dx, y + dy, side) for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))):
                canvas.put(x, y, RIBBON_EDGE)
                continue
            if under >= 0 and y > band_bottom:
                beyond = y - crease_y    # rows below the crease
                if -1 < beyond <= 0:
                    canvas.put(x, y, RIBBON_EDGE)
                    continue
                if beyond <= -1:
                    # The back, in the band's shadow just under it, lighter towards the crease
                    # where it turns.
                    if y <= band_bottom + 1:
                        canvas.put(x, y, RIBBON_EDGE)
                    else:
                        canvas.put(x, y, FOLD_BACK[min(len(FOLD_BACK) - 1, int(-beyond - 1) // 2)])
                    continue
                if beyond <= len(FOLD_LIGHT):
                    canvas.put(x, y, FOLD_LIGHT[int(beyond - 0.001)])
                    continue
            if band_bottom < y <= band_bottom + BAND_SHADOW and under >= -BAND_SHADOW:
                canvas.put(x, y, RIBBON_EDGE)
                continue
            if side > 0 and 0 < x - _band_end(y, 1) <= BAND_SHADOW and y <= band_bottom + BAND_SHADOW:
                canvas.put(x, y, RIBBON_EDGE)
                continue
            level = (y - top) * len(TAIL_RAMP) // TAIL_HEIGHT
            if y == top + 1:
                level = 0
            if (outer - x) * side < TAIL_LIT_END and level > 0:
                level -= 1
            canvas.put(x, y, TAIL_RAMP[max(0, min(len(TAIL_RAMP) - 1, level))])


class _ArchedFrame:
    """A lettering frame bent round the ribbon's arch, a circle through the band's middle row
    with the arch's own curvature: every letter stands on the curve and is turned with it, its
    uprights along the circle's radii, so the word bends with the band instead of only its columns
    dropping."""

    def __init__(self, frame):
        self.frame = frame
        half = (BAND_RIGHT + 1 - BAND_LEFT) / 2
        self.radius = (half * half + BAND_ARCH * BAND_ARCH) / (2 * BAND_ARCH)
        self.cx = BAND_LEFT + half
        self.cy = BAND_TOP + BAND_HEIGHT / 2 + self.radius

    def to_local(self, x, y):
        dx, dy = x - self.cx, self.cy - y
        along = self.radius * math.atan2(dx, dy)
        return self.frame.to_local(self.cx + along, self.cy - math.hypot(dx, dy))


# The beads' light, from the upper left and a little in front, and the values of their ramp: a
# white glint, light grey, the pale pink the ribbon throws back into their shade, and a deeper pink
# at the rim turned away, inside the ribbon's dark red outline.
BEAD_LIGHT = (-0.5, -0.6, 0.62)
BEAD_RAMP = (84, 85, BALL_SHADE, WHITE)


def _draw_bead(canvas, cx, cy, r):
    """A bead on the ribbon shaded as a sphere: a glint on its upper left, its body, and its
    shade towards the lower right."""
    ball = circle(cx, cy, r)
    length = math.sqrt(sum(c * c for c in BEAD_LIGHT))
    lx, ly, lz = (c / length for c in BEAD_LIGHT)
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            d = ball(x + 0.5, y + 0.5)
            if d >= 0.8:
                continue
            if d >= 0:
                canvas.put(x, y, RIBBON_EDGE)
                continue
            nx, ny = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
            nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
            lit = nx * lx + ny * ly + nz * lz
            level = 3 if lit > 0.8 else 2 if lit > 0.4 else 1 if lit > 0.0 else 0
            canvas.put(x, y, BEAD_RAMP[level])


def draw_end():
    canvas = Canvas(W, H, 0)
    for side in (-1, 1):
        _draw_tail(canvas, side)
    # The band: its face deepening downwards between its hems, a lit ridge where its left end turns
    # to the light and a deepening shade where its right end turns away, all along the arch.
    for x in range(BAND_LEFT, BAND_RIGHT + 1):
        top = _band_top(x)
        for r in range(BAND_HEIGHT + 1):
            y = top + r
            left, right = _band_end(y, -1), _band_end(y, 1)
            if not left <= x <= right:
                continue
            if r in (0, BAND_HEIGHT) or x in (left, right):
                canvas.put(x, y, RIBBON_EDGE)
                continue
            level = r * len(BAND_RAMP) // (BAND_HEIGHT + 1)
            colour = BAND_HEMS.get(r, BAND_RAMP[level])
            if x - left <= END_RIDGE:
                colour = 85 if r > 1 else colour
            elif right - x <= END_SHADE:
                step = 2 if right - x <= END_SHADE // 2 else 1
                colour = PINKS[max(0, PINKS.index(colour) - step)]
            canvas.put(x, y, colour)
    # "the end" in the title's hand, slanted and bevelled the same way and bent with the arch: white
    # faces lit from the upper left with pink and grey on the sides turned away, a dark red outline
    # and a deep pink extrusion towards the lower right.
    word, width = _word([_letter_t, _letter_h, _letter_e, None, _letter_e, _letter_n, _letter_d], 3.0, 18.0)
    frame = LetteringFrame(word, (BAND_LEFT + 24, BAND_TOP + 8, BAND_RIGHT - 26, BAND_TOP + BAND_HEIGHT - 9))
    letters, kinds = lettering_layer(word, _ArchedFrame(frame), W, BANNER_ROWS, END_STYLE)
    for y in range(BANNER_ROWS):
        for x in range(BAND_LEFT + 1, BAND_RIGHT):
            top = _band_top(x)
            if top < y < top + BAND_HEIGHT and kinds[y * W + x] != BACK:
                canvas.put(x, y, letters.get(x, y))
    # White balls: two strings on the band, one either side of the lettering, and one on each tail.
    for inset, dy, r in ((10, 19, 5.5), (15, 35, 3.5), (10, 47, 2.5)):
        for side in (-1, 1):
            bx = _band_end(_band_top(BAND_LEFT) + dy, side) - side * inset
            _draw_bead(canvas, bx + 0.5, _band_top(bx) + dy + 0.5, r)
    for bx in (29, W - 1 - 29):
        _draw_bead(canvas, bx + 0.5, _band_top(bx) + TAIL_DROP + TAIL_HEIGHT / 2, 4.5)
    return canvas


# ---------------------------------------------------------------------------------------------------
# Faces: three cartoon faces on purple for the hidden part - a grinning sun, a cat sticking its tongue
# out and a robot - shaded alike as forms lit from the upper left, none with a drop shadow, so that
# each one's shaded side keeps its black outline against the ground.

FACES_W, FACES_H = 320, 108
FACE_BG, FACE_SHADOW = 4, 86
INK, PAPER = 0, 13
SKY, DEEP_BLUE, ORANGE, STEEL, GOLD = 15, 16, 20, 24, 26


def _inside(canvas, shape):
    """(x, y, distance) for every pixel of the canvas whose centre lies inside the shape."""
    x0, y0, x1, y1 = shape.box
    for y in range(max(0, int(y0) - 1), min(canvas.height - 1, int(y1) + 1) + 1):
        for x in range(max(0, int(x0) - 1), min(canvas.width - 1, int(x1) + 1) + 1):
            d = shape(x + 0.5, y + 0.5)
            if d < 0:
                yield x, y, d


def _fill(canvas, shape, colour, ink_width=0.0):
    """Fills a shape; the outermost ink_width pixels of it are drawn in ink instead."""
    for x, y, d in _inside(canvas, shape):
        canvas.put(x, y, INK if d > -ink_width else colour)


def _shaded(canvas, shape, colour, shade, light_cut, ink_width=2.0, blend=0.0, rim_width=0.0, rim_inset=0.0):
    """A shape with a shaded crescent on its lower right, where a copy moved up-left no longer
    covers; a checkerboard of the two colours `blend` pixels wide between them, and in the crescent
    a line of the light the ground throws back, in the shape's own colour, rim_width pixels wide and
    rim_inset pixels in from the ink: the shade left between them keeps the outline darker than the
    ground, and the line keeps the shadow side apart from it."""
    for x, y, d in _inside(canvas, shape):
        moved = shape(x + 0.5 + light_cut, y + 0.5 + light_cut)
        if d > -ink_width:
            canvas.put(x, y, INK)
        elif moved > -ink_width:
            rim = -ink_width - rim_inset - rim_width < d <= -ink_width - rim_inset
            canvas.put(x, y, colour if rim else shade)
        elif moved > -ink_width - blend:
            canvas.put(x, y, shade if (x + y) % 2 else colour)
        else:
            canvas.put(x, y, colour)


# A pixel shows 1.2 times as tall as it is wide on the 4:3 screen: a disc that is to look round is
# drawn that much wider than tall.
PIXEL_ASPECT = 1.2


def _widened(shape, cx):
    """The shape stretched across by PIXEL_ASPECT about column cx."""
    x0, y0, x1, y1 = shape.box
    return transformed(shape, lambda x, y: (cx + (x - cx) / PIXEL_ASPECT, y),
                       (cx + (x0 - cx) * PIXEL_ASPECT, y0, cx + (x1 - cx) * PIXEL_ASPECT, y1))


# The sun's ramp from the light to the side turned away, in bands that follow the ball's own
# lighting so that the terminator is a smooth curve round the disc: a white glint, gold, a
# checkerboard of gold and orange, orange, then on the lower right orange going over into dark
# purple through a 2x2 ordered pattern (a quarter, a half, three quarters), and inside the outline
# there a one-pixel rim of orange, the light the ground throws back. The shadow starts beyond the
# glasses and the grin, so it never crosses them.
SUN_GLINT, SUN_LIGHT, SUN_BODY = 0.986, 0.91, 0.85
SUN_DUSK, SUN_NIGHT = 0.0, -0.2
SUN_RIM = 1.0
SUN_LIGHT_DIRECTION = (-0.55, -0.62, 0.56)
SUN_INK = 1.8


def _sun_lit(cx, cy, radius, x, y):
    """How squarely a point of the sun's disc faces the light, -1..1, lit as a sphere."""
    nx = (x + 0.5 - cx) / (radius * PIXEL_ASPECT)
    ny = (y + 0.5 - cy) / radius
    nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
    lx, ly, lz = SUN_LIGHT_DIRECTION
    return (nx * lx + ny * ly + nz * lz) / math.sqrt(lx * lx + ly * ly + lz * lz)


def _sun_shade(head, cx, cy, radius, x, y):
    """The entry of a point of the sun's disc lit as a sphere from the upper left."""
    lit = _sun_lit(cx, cy, radius, x, y)
    if lit < SUN_DUSK and head(x + 0.5, y + 0.5) > -SUN_INK - SUN_RIM:
        return ORANGE
    if lit > SUN_GLINT:
        return PAPER
    if lit > SUN_LIGHT:
        return GOLD
    if lit > SUN_BODY:
        return GOLD if (x + y) % 2 else ORANGE
    dark = (SUN_DUSK - lit) / (SUN_DUSK - SUN_NIGHT)
    return FACE_SHADOW if dark > MIX_PATTERN[y % 2][x % 2] else ORANGE


def _sun_face(canvas, cx, cy):
    """A grinning sun in glossy dark glasses, a ball lit from the upper left: a white glint, gold,
    orange and a crescent of dark purple along its lower right edge with a warm rim inside the
    outline there; twelve rays of one size, each a pyramid of a lit and a shaded facet, drawn round
    for the screen (wider than tall in pixels)."""
    radius = 34.0

    def w(shape):
        return _widened(shape, cx)
    rays = []
    for k in range(12):
        a = math.radians(k * 30 + 15)
        rays.append((a, w(polygon([(cx + 31 * math.cos(a - 0.2), cy + 31 * math.sin(a - 0.2)),
                                   (cx + 46 * math.cos(a), cy + 46 * math.sin(a)),
                                   (cx + 31 * math.cos(a + 0.2), cy + 31 * math.sin(a + 0.2))]))))
    head = w(circle(cx, cy, radius))
    lx, ly, _ = SUN_LIGHT_DIRECTION
    for a, ray in rays:
        # Each ray a pyramid of two facets, the one turned to the light the lighter: gold and orange
        # on the rays that point towards the light, orange and dark purple on the others.
        facing = math.cos(a) * lx + math.sin(a) * ly
        lit, shade = (GOLD, ORANGE) if facing > 0.2 else (ORANGE, FACE_SHADOW)
        across = (-math.sin(a), math.cos(a))
        toward = across[0] * lx + across[1] * ly
        for x, y, d in _inside(canvas, ray):
            side = (x + 0.5 - cx) / PIXEL_ASPECT * across[0] + (y + 0.5 - cy) * across[1]
            canvas.put(x, y, INK if d > -SUN_INK else lit if side * toward > 0 else shade)
    # The lit ray that points farthest left reaches past where the pages' letters ever come: a glint
    # of white on its lit facet there is the one white of the sun that no letter crosses.
    a = min((a for a, _ in rays if math.cos(a) * lx + math.sin(a) * ly > 0.2), key=math.cos)
    across = (-math.sin(a), math.cos(a))
    lit_side = 1 if across[0] * lx + across[1] * ly > 0 else -1
    gx = int(cx + 38 * math.cos(a) * PIXEL_ASPECT) + round(across[0] * lit_side)
    gy = int(cy + 38 * math.sin(a)) + round(across[1] * lit_side)
    _glint(canvas, gx, gy, ((-1, 0), (0, 0)))
    for x, y, d in _inside(canvas, head):
        canvas.put(x, y, INK if d > -SUN_INK else _sun_shade(head, cx, cy, radius, x, y))
    _sunglasses(canvas, cx, cy - 8)
    # Brows raised over the glasses.
    for side in (-1, 1):
        _fill(canvas, w(stroke([(cx + side * 4, cy - 18.5), (cx + side * 11, cy - 21.5), (cx + side * 16, cy - 20)],
                               [1.3, 1.5, 1.1])), INK)
    # A wide open grin: a black mouth, its inside a dark field apart from the purple ground so that
    # it reads as a mouth and not as a hole through the face; in it a small uvula and an orange
    # tongue with its lower right in the dark purple, a fold down its middle and a two-pixel glint.
    # Teeth (white or steel) would be a light field under the pages' letters; the tongue gives the
    # mouth its depth instead.
    mouth = w(intersect(ellipse(cx, cy + 7, 23, 20), half_plane(0, cy + 7, 0, -1)))
    _fill(canvas, mouth, INK)
    _fill(canvas, w(ellipse(cx, cy + 10.5, 1.4, 2.6)), FACE_SHADOW)
    tongue = intersect(mouth, w(ellipse(cx + 2, cy + 23.5, 12, 6.5)))
    _shaded(canvas, tongue, ORANGE, FACE_SHADOW, 2.0, ink_width=0.0, blend=1.0)
    _fill(canvas, intersect(tongue, w(rect(cx + 1.6, cy + 19, cx + 2.4, cy + 22.5))), FACE_SHADOW)
    _glint(canvas, int(cx - 5), int(cy + 19), ((0, 0), (1, 0)))
    _fill(canvas, intersect(grow_ring(mouth), mouth), INK)
    for side in (-1, 1):
        _fill(canvas, stroke([(cx + side * 23.5 * PIXEL_ASPECT, cy + 7), (cx + side * 26 * PIXEL_ASPECT, cy + 4)],
                             [0.9, 0.7]), INK)


def _sunglasses(canvas, cx, cy):
    """Two dark lenses on a bridge, glossy: a white streak and a point of sky on each lens's upper
    left, the sun's eyes as a dark field so that the pages' letters keep every edge where they pass
    over them."""
    for side in (-1, 1):
        lens = _widened(rect(cx + side * 14 - 10, cy - 8, cx + side * 14 + 10, cy + 8, 6), cx)
        _fill(canvas, lens, INK)
        lx = cx + side * 14 * PIXEL_ASPECT
        _fill(canvas, stroke([(lx - 8, cy + 1), (lx - 4, cy - 4)], [0.8, 0.8]), PAPER)
        _fill(canvas, circle(lx - 1.5, cy - 4.5, 0.9), SKY)
    _fill(canvas, rect(cx - 5, cy - 5, cx + 5, cy - 2.5), INK)
    for side in (-1, 1):
        _fill(canvas, stroke([(cx + side * 27 * PIXEL_ASPECT, cy - 4), (cx + side * 35, cy - 7)], [1.2, 1.2]), INK)


def grow_ring(shape):
    """The 2-pixel band just inside a shape's edge."""
    inner = Shape(lambda x, y: shape(x, y) + 2.0, shape.box)
    return Shape(lambda x, y: max(shape(x, y), -inner(x, y)), shape.box)


def _cat_face(canvas, cx, cy):
    ears = [polygon([(cx + s * 38, cy - 6), (cx + s * 32, cy - 50), (cx + s * 6, cy - 32)]) for s in (-1, 1)]
    head = ellipse(cx, cy + 6, 42, 36)
    for s, ear in zip((-1, 1), ears):
        _shaded(canvas, ear, DEEP_BLUE, FACE_SHADOW, 2.0)
        _lit_rim(canvas, ear, SKY, 2.0, 1.0)
        inner_ear = polygon([(cx + s * 32, cy - 10), (cx + s * 30, cy - 40), (cx + s * 13, cy - 28)])
        _fill(canvas, inner_ear, FACE_SHADOW)
    _shaded(canvas, head, DEEP_BLUE, FACE_SHADOW, 9.0, ink_width=3.0, blend=1.0, rim_width=1.0, rim_inset=1.0)
    _lit_rim(canvas, head, SKY, 3.0, 1.0)
    # Tabby stripes on the brow, dark like the side turned away.
    inside = Shape(lambda x, y: head(x, y) + 4.0, head.box)
    for x, top, bottom, lean in ((0, -31, -13, 0.0), (-10, -30, -17, -2.5), (10, -30, -17, 2.5)):
        _fill(canvas, intersect(stroke([(cx + x, cy + top), (cx + x + lean, cy + bottom)], [2.4, 0.7]), inside),
              FACE_SHADOW)
    # Happy closed eyes; a muzzle of two round cheeks in the sky blue of the cat's own ramp, their
    # lower right turned to the blue below, with no outline (an outline would make them goggles); a
    # small orange nose where they meet, a w-shaped mouth under it, a tongue sticking out.
    for s in (-1, 1):
        lid = bezier((cx + s * 24, cy + 2), (cx + s * 20, cy - 8), (cx + s * 10, cy - 8),
                     (cx + s * 6, cy + 2), 10)
        _fill(canvas, stroke(lid, [1.8] * 11), INK)
    for sx in (-1, 1):
        _shaded(canvas, ellipse(cx + sx * 6.5, cy + 18, 8.5, 6.5), SKY, DEEP_BLUE, 5.5, ink_width=0.0, blend=1.0)
    # A glint of white on each cheek's upper left, three pixels: small enough that a letter passing
    # over it loses no more than an edge pixel or two.
    for sx in (-1, 1):
        _glint(canvas, int(cx + sx * 6.5 - 3.5), int(cy + 14), ((0, 0), (1, 0), (0, 1)))
    _fill(canvas, polygon([(cx - 4.5, cy + 11), (cx + 4.5, cy + 11), (cx, cy + 16)]), ORANGE, 1.0)
    _fill(canvas, union(ellipse(cx, cy + 31, 7, 9), rect(cx - 7, cy + 22, cx + 7, cy + 30)), ORANGE, 1.6)
    _fill(canvas, rect(cx - 0.6, cy + 26, cx + 0.6, cy + 35), INK)
    for s in (-1, 1):
        lip = bezier((cx, cy + 16), (cx, cy + 24), (cx + s * 10, cy + 26), (cx + s * 14, cy + 20), 10)
        _fill(canvas, stroke(lip, [1.2] * 11), INK)
        for k, dy in enumerate((-4, 2, 8)):
            whisker = stroke([(cx + s * 22, cy + 14 + k * 3), (cx + s * 48, cy + 8 + dy * 1.6)], [0.8, 0.55])
            _fill(canvas, whisker, INK)


def _glint(canvas, x, y, offsets):
    """White pixels at the given offsets from (x, y), a highlight drawn pixel by pixel so that each
    copy of it has the same shape wherever it falls."""
    for dx, dy in offsets:
        canvas.put(x + dx, y + dy, PAPER)


def _rivet(canvas, x, y):
    """A domed rivet: steel with a white point on its upper left, in a ring of ink."""
    _fill(canvas, circle(x, y, 2.6), STEEL, 1.0)
    canvas.put(int(x) - 1, int(y) - 1, PAPER)


def _robot_face(canvas, cx, cy):
    """A robot of blue enamelled plates lit from the upper left: sky blue along the lit edges, dark
    purple with a rim of reflected light on the edges turned away, a seam between its brow plate
    and its jaw, the jaw in the brow's shadow under it, rivets, glowing amber eyes behind a visor of
    dark glass with a glare on it, and a grille of a mouth. Steel grey, a shade the big font shares,
    is kept to the small details (rod, rivets), so that letters passing over the face keep their
    body."""
    head = rect(cx - 38, cy - 30, cx + 38, cy + 44, 10)
    antenna = rect(cx - 1.5, cy - 45, cx + 1.5, cy - 29)
    knob = circle(cx, cy - 46, 6)
    ears = [rect(cx + s * 38 - 6, cy - 2, cx + s * 38 + 6, cy + 22, 3) for s in (-1, 1)]
    _fill(canvas, antenna, STEEL, 1.2)
    _shaded(canvas, knob, ORANGE, FACE_SHADOW, 2.5)
    _fill(canvas, circle(cx - 2, cy - 48, 1.2), PAPER)
    for ear in ears:
        _shaded(canvas, ear, DEEP_BLUE, FACE_SHADOW, 3.0, blend=1.0, rim_width=1.0, rim_inset=1.0)
        _lit_rim(canvas, ear, SKY, 2.0, 1.0)
    _shaded(canvas, head, DEEP_BLUE, FACE_SHADOW, 9.0, ink_width=3.0, blend=1.0, rim_width=1.0, rim_inset=1.0)
    _lit_rim(canvas, head, SKY, 3.0, 1.0)
    # A glint where the head's top left corner turns towards the light.
    _fill(canvas, stroke([(cx - 33, cy - 19), (cx - 31, cy - 25), (cx - 26, cy - 27)], [0.6, 0.7, 0.6]), PAPER)
    # The visor: a band of dark glass across the eyes with a glare on its upper left.
    visor = rect(cx - 32, cy - 16, cx + 32, cy + 8, 5)
    _fill(canvas, visor, INK)
    for s in (-1, 1):
        _fill(canvas, circle(cx + s * 16, cy - 4, 8.5), FACE_SHADOW)
        _fill(canvas, circle(cx + s * 16 + 0.5, cy - 3.5, 6.0), ORANGE)
        _fill(canvas, circle(cx + s * 16 - 0.5, cy - 4.5, 3.5), GOLD)
        _fill(canvas, circle(cx + s * 16 - 3, cy - 7, 2.2), PAPER)
    _fill(canvas, stroke([(cx - 2.5, cy + 2), (cx + 2.5, cy - 11)], [0.7, 0.7]), DEEP_BLUE)
    # One raised brow plate over the visor.
    _fill(canvas, stroke([(cx - 25, cy - 24), (cx - 9, cy - 21)], [1.6, 1.6]), INK)
    _fill(canvas, stroke([(cx + 9, cy - 23), (cx + 25, cy - 27)], [1.6, 1.6]), INK)
    # The seam between the brow plate and the jaw, the jaw's top in the brow's shadow.
    seam_y = cy + 12
    _fill(canvas, rect(cx - 35, seam_y, cx + 32, seam_y + 1), INK)
    _fill(canvas, rect(cx - 35, seam_y + 1, cx + 32, seam_y + 3), FACE_SHADOW)
    # A grille of a mouth: four amber teeth, each with a white glint, along the top of a dark mouth,
    # the lower row in shadow.
    mouth = rect(cx - 22, cy + 17, cx + 22, cy + 35, 3)
    _fill(canvas, mouth, INK)
    for tx in (-16, -5.5, 5.5, 16):
        _fill(canvas, rect(cx + tx - 4, cy + 19.5, cx + tx + 4, cy + 24.5, 1.0), GOLD)
        _glint(canvas, math.floor(cx + tx - 4 + 0.5) + 1, int(cy + 20), ((0, 0), (1, 0)))
        _fill(canvas, rect(cx + tx - 4, cy + 27, cx + tx + 4, cy + 32.5, 1.0), FACE_SHADOW)
    for bx, by in ((-31, -23), (31, -23), (-31, 37), (31, 37)):
        _rivet(canvas, cx + bx, cy + by)


def _lit_rim(canvas, shape, colour, ink_width, width, blend=0.0):
    """A band of light just inside the ink of a shape's upper left edge, and inside it a
    checkerboard of the light and what lies under it, `blend` pixels wide."""
    for x, y, d in _inside(canvas, shape):
        if -ink_width - width < d <= -ink_width and shape(x + 0.5 - width, y + 0.5 - width) > -ink_width:
            canvas.put(x, y, colour)
        elif (blend and (x + y) % 2 and -ink_width - width - blend < d <= -ink_width - width
              and shape(x + 0.5 - width - blend, y + 0.5 - width - blend) > -ink_width):
            canvas.put(x, y, colour)


def draw_faces():
    canvas = Canvas(FACES_W, FACES_H, FACE_BG)
    _sun_face(canvas, 55, 53)
    _cat_face(canvas, 160, 56)
    _robot_face(canvas, 266, 58)
    return canvas


def save(name, canvas, palette, out_dir, preview_dir):
    path = os.path.join(out_dir, name + ".png")
    indexed_png.write_indexed(path, canvas.width, canvas.height, canvas.px, palette)
    if preview_dir:
        write_preview(os.path.join(preview_dir, name + "_3x.png"), canvas, palette, 3)
    return path


def write_preview(path, canvas, palette, factor):
    rgb = [tuple(indexed_png.dac_to_rgb8(v) for v in c) for c in palette]
    rows = []
    for y in range(canvas.height):
        row = bytearray()
        for x in range(canvas.width):
            row += bytes(rgb[canvas.get(x, y)]) * factor
        rows.extend([row] * factor)
    indexed_png.write_rgb(path, canvas.width * factor, canvas.height * factor, rows)


def main(argv):
    ap = cli.parser(__doc__)
    ap.add_argument("--out", default=cli.repo_path("assets"), help="where to write the pictures (default: assets)")
    ap.add_argument("--preview", default=None, help="also write 3x RGB previews into this directory")
    ap.add_argument("which", nargs="*", default=["title", "flower", "end", "faces"], metavar="PICTURE",
                    help="title, flower, end or faces (default: all four)")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
    pictures = {
        "title": ("title_picture", draw_title, scene_palettes.base_palette),
        "flower": ("flower_picture", draw_flower, scene_palettes.flower_palette),
        "end": ("end_picture", draw_end, scene_palettes.base_palette),
        "faces": ("faces_picture", draw_faces, scene_palettes.hidden_palette),
    }
    for which in args.which:
        if which not in pictures:
            ap.error("unknown picture " + which)
        name, draw, palette = pictures[which]
        print(save(name, draw(), palette(), args.out, args.preview))


if __name__ == "__main__":
    main(sys.argv[1:])
