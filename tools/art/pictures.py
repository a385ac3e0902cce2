#!/usr/bin/env python3
"""Draws the four scene pictures of retrace: title, flower, end banner and hidden-part faces.

    python3 tools/art/pictures.py [--out assets] [--preview DIR] [title|flower|end|faces ...]

Every picture is drawn from shapes in code (no source bitmaps) and written as an 8-bit indexed PNG
whose palette is the one the show displays it under. The output is the same on every run.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli  # noqa: E402
import indexed_png  # noqa: E402
import scene_palettes  # noqa: E402
from shape_field import (Shape, bezier, circle, cut, dither_pick, ellipse, grow, half_plane,  # noqa: E402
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
# Title: "retrace" in bold italic lettering, bevelled crimson faces, black outline and a dark
# extrusion, with a swash that leaves the last letter and runs back under the word.

TITLE_WHITE = 28
# The brown-mauve ramp of the extruded sides, from the letter's edge backwards.
SIDE_RAMP = [51, 50, 49, 48, 47, 60]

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
    return union(_bowl(x0 + 22), rect(x0 + 29, 0, x0 + 29 + TX, XH)), 44.0


def _letter_c(x0):
    cx, cy = x0 + 22, XH / 2
    return cut(_bowl(cx), wedge(cx, cy, -42, 42)), 44.0


def _title_word():
    gap = 3.0
    x = 0.0
    parts = []
    spans = []
    for make in (_letter_r, _letter_e, _letter_t, _letter_r, _letter_a, _letter_c, _letter_e):
        shape, advance = make(x)
        parts.append(shape)
        spans.append((x, x + advance))
        x += advance + gap
    right = x - gap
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


# Face colours by height in the letter (0 = top of the x-height, 1 = baseline): chrome-like bands
# of the crimson ramps with a bright horizon a little below the middle.
FACE_BANDS = [(0.10, 86), (0.22, 64), (0.34, 31), (0.46, 63), (0.53, 30), (0.58, 86),
              (0.68, 29), (0.80, 61), (0.90, 30), (1.00, 63), (9.99, 31)]


def _face_band(t):
    for limit, colour in FACE_BANDS:
        if t < limit:
            return colour
    return FACE_BANDS[-1][1]


def draw_title():
    word, word_width = _title_word()
    slant = 0.24
    lx0, ly0, lx1, ly1 = _local_extent(word)
    # Fit the slanted word into columns 15..311 and rows 12..106; the outline and the extrusion
    # towards the lower right take the rest of the white frame. The ripple drags rows up to 15
    # pixels to the left, so the word sits right of centre.
    sheared_left = lx0 - slant * (ly1 - XH)
    sheared_right = lx1 - slant * (ly0 - XH)
    scale = min(296.0 / (sheared_right - sheared_left), 94.0 / (ly1 - ly0))
    left_col = 15.0 + (296.0 - scale * (sheared_right - sheared_left)) / 2 - scale * sheared_left
    top_row = 12.0 + (94.0 - scale * (ly1 - ly0)) / 2 - scale * ly0

    def to_local(x, y):
        ly = (y - top_row) / scale
        lx = (x - left_col) / scale + slant * (ly - XH)
        return lx, ly
    shape = transformed(word, to_local, (0, 0, W, H))
    field = sample(shape, W, H)
    canvas = Canvas(W, H, TITLE_WHITE)
    outline = 2.2
    depth = 6
    for y in range(H):
        for x in range(W):
            i = y * W + x
            d = field[i]
            if d < 0:
                # Face: chrome-like crimson bands with a bright horizon, bevelled towards a light
                # in the upper left.
                t = to_local(x + 0.5, y + 0.5)[1] / XH
                colour = _face_band(t)
                if -d < 2.6:
                    nx, ny = gradient_at(field, W, H, i)
                    light = nx * -0.6 + ny * -0.8
                    if light > 0.55:
                        colour = 86
                    elif light < -0.55:
                        colour = 60
                canvas.put(x, y, colour)
            elif d < outline:
                canvas.put(x, y, 0)
            else:
                # Behind the letters: the extrusion towards the lower right, edged in black.
                hit = 0
                for k in range(1, depth + 1):
                    xs, ys = x - k, y - k
                    if xs >= 0 and ys >= 0 and field[ys * W + xs] < outline:
                        hit = k
                        break
                if hit:
                    inner = field[(y - hit) * W + (x - hit)]
                    if d < outline + 1.0 or (hit == depth and inner > outline - 1.0):
                        canvas.put(x, y, 0)
                    else:
                        canvas.put(x, y, SIDE_RAMP[hit - 1])
    # Two glints twinkle on the lettering: over the first letter and over the last.
    for gx, gy, r in ((-4.0, -24.0, 10.0), (word_width - 8, -8.0, 12.0)):
        px = left_col + scale * (gx - slant * (gy - XH))
        py = top_row + scale * gy
        _draw_glint(canvas, px, py, r * scale)
    return canvas


def _draw_glint(canvas, cx, cy, r):
    """A thin four-pointed star: crimson with a black rim, white kept around its rays."""
    star = polygon([(cx + (r if k % 2 == 0 else r * 0.2) * math.cos(math.radians(45 * k - 90)),
                     cy + (r if k % 2 == 0 else r * 0.2) * math.sin(math.radians(45 * k - 90)))
                    for k in range(8)])
    for y in range(int(cy - r) - 2, int(cy + r) + 3):
        for x in range(int(cx - r) - 2, int(cx + r) + 3):
            d = star(x + 0.5, y + 0.5)
            if d < -0.7:
                canvas.put(x, y, 86)
            elif d < 0.5:
                canvas.put(x, y, 0)


# ---------------------------------------------------------------------------------------------------
# Flower: tone-on-tone crimson in five values, one per 32-entry palette block. A flower with stem,
# leaves and a bud grows in the lower left (the flower scene raises it into place; its lower part is
# also the twisting column's texture), a large petal hangs from the upper right corner, and a few
# loose petals and specks drift between them. The flower scene moves the two parts in as copies of
# rows 94..199, columns 0..95 and rows 0..109, columns 187..318; whatever lies outside those (the
# loose bits, the tip of the right leaf, the petal's last row and column) appears only once the
# whole picture is shown, and the figure zoom tints each value's region differently.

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


def _paint_rim(canvas, shape, colour, width, clip):
    """Paints the band of the given width just inside a shape's edge."""
    x0, y0, x1, y1 = shape.box
    cx0, cy0, cx1, cy1 = clip
    for y in range(max(cy0, int(y0) - 1), min(cy1, int(y1) + 1) + 1):
        for x in range(max(cx0, int(x0) - 1), min(cx1, int(x1) + 1) + 1):
            if -width < shape(x + 0.5, y + 0.5) < 0:
                canvas.put(x, y, colour)


def _leaf(base, tip, bulge):
    """A pointed leaf from base to tip, widest a little before the middle."""
    bx, by = base
    tx, ty = tip
    dx, dy = tx - bx, ty - by
    nx, ny = -dy, dx
    length = math.hypot(dx, dy)
    nx, ny = nx / length * bulge, ny / length * bulge

    def off(t, k):
        return bx + dx * t + nx * k, by + dy * t + ny * k
    side_a = bezier(base, off(0.3, 1.0), off(0.75, 0.6), tip, 16)
    side_b = bezier(tip, off(0.75, -0.5), off(0.3, -0.9), base, 16)
    return polygon(side_a + side_b[1:-1]), side_a


def _rotated_ellipse(cx, cy, rx, ry, angle):
    ca, sa = math.cos(angle), math.sin(angle)
    e = ellipse(0, 0, rx, ry)
    r = max(rx, ry)
    return transformed(e, lambda x, y: ((x - cx) * ca + (y - cy) * sa, -(x - cx) * sa + (y - cy) * ca),
                       (cx - r, cy - r, cx + r, cy + r))


def _flower_head(canvas, cx, cy, clip):
    count = 7
    # Back row of petals, between the front ones, in the shadow value.
    for k in range(count):
        a = math.radians(-90 + 360 / count * (k + 0.5))
        back = _rotated_ellipse(cx + 17 * math.cos(a), cy + 17 * math.sin(a), 14, 7.5, a)
        _paint(canvas, back, MID, clip, DARK)
    for k in range(count):
        a = math.radians(-90 + 360 / count * k)
        px, py = cx + 18 * math.cos(a), cy + 18 * math.sin(a)
        _paint(canvas, _rotated_ellipse(px, py, 16, 9, a), LIT, clip, DARK)
        # A shaded groove down the middle of each petal.
        groove = stroke([(cx + 8 * math.cos(a), cy + 8 * math.sin(a)),
                         (cx + 26 * math.cos(a), cy + 26 * math.sin(a))], [1.6, 0.6])
        _paint(canvas, groove, MID, clip)
    _paint(canvas, circle(cx, cy, 10.5), DARK, clip)
    _paint(canvas, circle(cx, cy, 7.5), MID, clip, DARK)
    # Seeds on a golden-angle spiral.
    for k in range(14):
        r = 1.7 * math.sqrt(k + 0.5)
        a = k * 2.39996
        _paint(canvas, circle(cx + r * math.cos(a), cy + r * math.sin(a), 0.9), DARK, clip)
    _paint(canvas, circle(cx - 2.5, cy - 2.5, 1.6), LIT, clip)


def _lower_left_flower(canvas):
    clip = (0, 95, 105, 199)
    # Grass at the foot, drawn first so that stems and leaves cross in front of it.
    blades = ((4, -6, 18), (11, 4, 26), (20, 9, 14), (63, -5, 22), (72, 7, 30), (84, 12, 16), (90, -3, 20))
    for gx, lean, height in blades:
        path = bezier((gx, 200), (gx, 200 - height * 0.6), (gx + lean * 0.4, 200 - height * 0.9),
                      (gx + lean, 200 - height), 8)
        _paint(canvas, stroke(path, [2.2, 1.8, 1.6, 1.3, 1.0, 0.8, 0.6, 0.5, 0.4]), DIM, clip, DARK)
    # The bud on a thin stem of its own, leaning left.
    bud_stem = bezier((30, 200), (30, 180), (22, 165), (16, 150), 12)
    _paint(canvas, stroke(bud_stem, [2.6] * 6 + [2.2] * 7), MID, clip, DARK)
    _paint(canvas, _rotated_ellipse(14, 141, 9, 5.5, math.radians(-105)), LIT, clip, DARK)
    _paint(canvas, stroke([(14, 150), (11, 143), (12, 134)], [1.2, 1.0, 0.5]), DARK, clip)
    for side in (-1, 1):
        sepal, _ = _leaf((16, 151), (16 + side * 8, 139), side * 3.0)
        _paint(canvas, sepal, DIM, clip, DARK)
    # Main stem from the bottom edge up under the head.
    stem = bezier((44, 201), (40, 178), (52, 160), (46, 130), 16)
    _paint(canvas, stroke(stem, [4.2] * 9 + [3.6] * 8), MID, clip, DARK)
    _paint(canvas, stroke(stem, [1.0] * 17), DIM, clip)
    # Two leaves: one reaching the left edge, one reaching past the right edge of the flower.
    for base, tip, bulge in (((42, 182), (-1, 160), 13.0), ((47, 170), (103, 149), -12.0)):
        leaf, side = _leaf(base, tip, bulge)
        _paint(canvas, leaf, LIT, clip, DARK)
        # The half facing down is in shadow; the midrib and a few veins are dark.
        (bx, by), (tx, ty) = base, tip
        midrib = [(bx + (tx - bx) * t, by + (ty - by) * t) for t in (0.5, 1.0)]
        half = polygon([base] + midrib + list(reversed(side)))
        _paint(canvas, intersect(leaf, half), MID, clip)
        _paint(canvas, stroke([base, tip], [1.3, 0.4]), DARK, clip)
        for t in (0.3, 0.5, 0.7):
            vx, vy = bx + (tx - bx) * t, by + (ty - by) * t
            dx, dy = (tx - bx) / 7, (ty - by) / 7
            nx, ny = -(ty - by) / 7 * 0.55, (tx - bx) / 7 * 0.55
            for sgn in (-1, 1):
                vein = stroke([(vx, vy), (vx + dx + sgn * nx, vy + dy + sgn * ny)], [0.7, 0.4])
                _paint(canvas, vein, DARK, clip)
    _flower_head(canvas, 46, 126, clip)


def _upper_right_petal(canvas):
    clip = UPPER_RIGHT
    # A broad, cupped petal whose base lies beyond the top right corner; its rounded end, with a
    # shallow notch, reaches down to the left.
    cx, cy, r = 230.0, 68.8, 42.0
    bx, by = 336.0, -18.0
    ax, ay = (cx - bx), (cy - by)
    length = math.hypot(ax, ay)
    ux, uy = ax / length, ay / length
    petal = cut(stroke([(cx, cy), (bx, by)], [r, 24.0]), circle(cx + ux * (r + 3), cy + uy * (r + 3), 6.5))

    def across(x, y):
        return (x - bx) * uy - (y - by) * ux      # > 0 on the lower right of the axis

    def along(x, y):
        return (x - bx) * ux + (y - by) * uy

    _paint(canvas, petal, LIT, clip)
    # Lit from the upper left: the lower right half is in shadow, darkest in the cup near the base.
    shadow = region(lambda x, y: 4.0 - across(x, y) + 0.06 * along(x, y))
    cup = region(lambda x, y: max(8.0 - across(x, y), along(x, y) - 62.0))
    _paint(canvas, intersect(petal, shadow), MID, clip)
    _paint(canvas, intersect(petal, cup), DIM, clip)
    # Veins fan out from the base and fade before the rim.
    for k in range(-4, 5):
        a = math.atan2(uy, ux) + k * 0.13
        ex, ey = bx + math.cos(a) * 140, by + math.sin(a) * 140
        mx, my = bx + math.cos(a - 0.04 * k) * 80, by + math.sin(a - 0.04 * k) * 80
        vein = stroke(bezier((bx, by), (mx, my), (mx, my), (ex, ey), 18),
                      [1.3] * 6 + [1.0] * 6 + [0.7] * 4 + [0.45] * 3)
        _paint(canvas, intersect(grow(petal, -7.0), vein), DARK, clip)
    # The lower right rim curls over and catches the light, with a dark crease inside it.
    lower = region(lambda x, y: 10.0 - across(x, y))
    band = cut(petal, grow(petal, -4.5))
    _paint(canvas, intersect(band, lower), LIT, clip)
    crease = intersect(cut(grow(petal, -4.5), grow(petal, -5.7)), lower)
    _paint(canvas, crease, DARK, clip)
    _paint_rim(canvas, petal, DARK, 1.2, clip)


def region(fn):
    """An unbounded shape from any function that is negative inside (a half-plane, a band)."""
    return Shape(fn, (-1e9, -1e9, 1e9, 1e9))


def _loose_bits(canvas):
    """Loose petals and pollen outside the two moving parts; they appear once the whole picture is
    shown. Specks are added until exactly LOOSE_PIXELS pixels lie outside both parts."""
    clip = (0, 0, W - 1, H - 1)
    for cx, cy, a in ((150, 150, -0.5), (128, 60, 0.9)):
        _paint(canvas, _rotated_ellipse(cx, cy, 4.6, 2.3, a), LIT, clip, DARK)
    specks = [(116, 128), (168, 112), (104, 92), (140, 176), (180, 132), (122, 38), (160, 80), (110, 160),
              (176, 168), (136, 104), (150, 28), (96, 60), (184, 150), (120, 186), (164, 58), (100, 20)]
    for x, y in specks:
        if count_loose(canvas) >= LOOSE_PIXELS:
            break
        canvas.put(x, y, MID)
    if count_loose(canvas) != LOOSE_PIXELS:
        raise SystemExit("flower: loose pixels come to %d, not %d" % (count_loose(canvas), LOOSE_PIXELS))


def inside(box, x, y):
    return box[0] <= x <= box[2] and box[1] <= y <= box[3]


def count_loose(canvas):
    return sum(1 for y in range(H) for x in range(W)
               if canvas.get(x, y) != BG and not inside(LOWER_LEFT, x, y) and not inside(UPPER_RIGHT, x, y))


def draw_flower():
    canvas = Canvas(W, H, BG)
    _lower_left_flower(canvas)
    _upper_right_petal(canvas)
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


def draw_end():
    canvas = Canvas(W, H, 0)
    clip = (0, 0, W - 1, BANNER_ROWS - 1)
    band_top, band_bottom, band_left, band_right = 8, 84, 34, 285
    tail_top, tail_bottom = 30, 101
    # Tails behind the band, cut into swallowtails at the outer ends, darker than the front.
    for side in (-1, 1):
        if side < 0:
            outer, inner = 2, band_left + 26
            notch = (outer + 20, (tail_top + tail_bottom) / 2)
            pts = [(outer, tail_top), (inner, tail_top), (inner, tail_bottom), (outer, tail_bottom), notch]
        else:
            outer, inner = W - 3, band_right - 26
            notch = (outer - 20, (tail_top + tail_bottom) / 2)
            pts = [(inner, tail_top), (outer, tail_top), notch, (outer, tail_bottom), (inner, tail_bottom)]
        tail = polygon([(x + 0.5, y + 0.5) for x, y in pts])
        x0, y0, x1, y1 = tail.box
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                d = tail(x + 0.5, y + 0.5)
                if d < 0:
                    t = (y - tail_top) / (tail_bottom - tail_top)
                    canvas.put(x, y, RIBBON_EDGE if d > -1.0 else dither_pick(PINKS[:3], 0.9 - t * 0.9, x, y))
        # The fold where the band turns back into the tail shows the ribbon's dark back.
        corner = band_left if side < 0 else band_right
        fold = polygon([(corner + 0.5, band_bottom + 0.5), (inner + 0.5, band_bottom + 0.5),
                        (inner + 0.5, tail_bottom + 0.5)])
        _paint(canvas, fold, RIBBON_EDGE, clip)
    # The band: light along the top, deepening downwards, with a bright stripe and a dark stripe.
    for y in range(band_top, band_bottom + 1):
        for x in range(band_left, band_right + 1):
            if y in (band_top, band_bottom) or x in (band_left, band_right):
                colour = RIBBON_EDGE
            elif y in (band_top + 3, band_top + 4):
                colour = 85
            elif y in (band_bottom - 4, band_bottom - 3):
                colour = 81
            else:
                t = (y - band_top) / (band_bottom - band_top)
                colour = dither_pick(PINKS, 1.0 - t, x, y)
            canvas.put(x, y, colour)
    # "the end" in white with a deep red shadow.
    word, width = _word([_letter_t, _letter_h, _letter_e, None, _letter_e, _letter_n, _letter_d], 3.0, 18.0)
    scale = 0.68
    left = (band_left + band_right) / 2 - width * scale / 2
    top = 28.0

    def to_local(x, y):
        return (x - left) / scale, (y - top) / scale
    letters = transformed(word, to_local, (0, 0, W, BANNER_ROWS))
    shadow = transformed(word, lambda x, y: to_local(x - 2.0, y - 2.0), (0, 0, W, BANNER_ROWS))
    for y in range(band_top + 1, band_bottom):
        for x in range(band_left + 1, band_right):
            d = letters(x + 0.5, y + 0.5)
            if d < -0.3:
                canvas.put(x, y, WHITE)
            elif d < 0.5:
                canvas.put(x, y, 85)
            elif shadow(x + 0.5, y + 0.5) < 0:
                canvas.put(x, y, RIBBON_EDGE)
    # White balls: two strings on the band, one either side of the lettering, and one on each tail.
    balls = ((45, 24, 5.5), (50, 40, 3.5), (45, 52, 2.5), (275, 24, 5.5), (270, 40, 3.5), (275, 52, 2.5),
             (22, 86, 4.5), (298, 86, 4.5))
    for cx, cy, r in balls:
        ball = circle(cx, cy, r)
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = ball(x + 0.5, y + 0.5)
                if d < 0:
                    # Lit from the upper left: a grey crescent on the lower right.
                    lit = (x + 0.5 - cx) * -0.6 + (y + 0.5 - cy) * -0.8
                    canvas.put(x, y, BALL_SHADE if lit < -r * 0.45 and d > -r * 0.6 else WHITE)
                elif d < 0.8:
                    canvas.put(x, y, RIBBON_EDGE)
    return canvas


# ---------------------------------------------------------------------------------------------------
# Faces: three cartoon faces on purple for the hidden part - a grinning sun, a cat sticking its tongue
# out and a robot - each with a dark drop shadow.

FACES_W, FACES_H = 320, 108
FACE_BG, FACE_SHADOW = 4, 86
INK, PAPER = 0, 13
SKY, DEEP_BLUE, ORANGE, STEEL, GOLD = 15, 16, 20, 24, 26


def _fill(canvas, shape, colour, ink_width=0.0):
    """Fills a shape; the outermost ink_width pixels of it are drawn in ink instead."""
    x0, y0, x1, y1 = shape.box
    for y in range(max(0, int(y0) - 1), min(canvas.height - 1, int(y1) + 1) + 1):
        for x in range(max(0, int(x0) - 1), min(canvas.width - 1, int(x1) + 1) + 1):
            d = shape(x + 0.5, y + 0.5)
            if d < 0:
                canvas.put(x, y, INK if d > -ink_width else colour)


def _shaded(canvas, shape, colour, shade, light_cut, ink_width=2.0):
    """A shape with a shaded crescent on its lower right, where a copy moved up-left no longer covers."""
    x0, y0, x1, y1 = shape.box
    for y in range(max(0, int(y0) - 1), min(canvas.height - 1, int(y1) + 1) + 1):
        for x in range(max(0, int(x0) - 1), min(canvas.width - 1, int(x1) + 1) + 1):
            d = shape(x + 0.5, y + 0.5)
            if d < 0:
                if d > -ink_width:
                    canvas.put(x, y, INK)
                elif shape(x + 0.5 + light_cut, y + 0.5 + light_cut) > -ink_width:
                    canvas.put(x, y, shade)
                else:
                    canvas.put(x, y, colour)


def _drop_shadow(canvas, shape, dx, dy):
    x0, y0, x1, y1 = shape.box
    for y in range(max(0, int(y0 + dy) - 1), min(canvas.height - 1, int(y1 + dy) + 1) + 1):
        for x in range(max(0, int(x0 + dx) - 1), min(canvas.width - 1, int(x1 + dx) + 1) + 1):
            if canvas.get(x, y) == FACE_BG and shape(x + 0.5 - dx, y + 0.5 - dy) < 0:
                canvas.put(x, y, FACE_SHADOW)


def _eye(canvas, cx, cy, rx, ry, look_x, look_y):
    _fill(canvas, ellipse(cx, cy, rx, ry), PAPER, 1.6)
    _fill(canvas, ellipse(cx + look_x, cy + look_y, rx * 0.5, ry * 0.55), INK)
    _fill(canvas, circle(cx + look_x - rx * 0.18, cy + look_y - ry * 0.22, max(1.2, rx * 0.16)), PAPER)


def _sun_face(canvas, cx, cy):
    rays = []
    for k in range(12):
        a = math.radians(k * 30 + 15)
        tip = 51 if k % 2 == 0 else 46
        rays.append(polygon([(cx + 37 * math.cos(a - 0.22), cy + 37 * math.sin(a - 0.22)),
                             (cx + tip * math.cos(a), cy + tip * math.sin(a)),
                             (cx + 37 * math.cos(a + 0.22), cy + 37 * math.sin(a + 0.22))]))
    head = circle(cx, cy, 40)
    whole = union(head, *rays)
    _drop_shadow(canvas, whole, 4, 4)
    for k, ray in enumerate(rays):
        _fill(canvas, ray, ORANGE if k % 2 == 0 else GOLD, 1.6)
    _shaded(canvas, head, GOLD, ORANGE, 5.0)
    _eye(canvas, cx - 14, cy - 10, 8.5, 11, 2, 2)
    _eye(canvas, cx + 14, cy - 10, 8.5, 11, 2, 2)
    for side in (-1, 1):
        _fill(canvas, ellipse(cx + side * 26, cy + 8, 5.5, 3.5), ORANGE)
    # A wide open grin: dark mouth, a row of teeth along the top and an orange tongue.
    mouth = intersect(ellipse(cx, cy + 10, 22, 20), half_plane(0, cy + 10, 0, -1))
    _fill(canvas, mouth, FACE_SHADOW, 2.0)
    _fill(canvas, intersect(mouth, rect(cx - 20, cy + 10, cx + 20, cy + 16)), PAPER)
    _fill(canvas, intersect(mouth, ellipse(cx + 3, cy + 29, 12, 8)), ORANGE)
    _fill(canvas, intersect(grow_ring(mouth), mouth), INK)
    for tx in (-10, 0, 10):
        _fill(canvas, rect(cx + tx - 0.5, cy + 10, cx + tx + 0.5, cy + 16), INK)


def grow_ring(shape):
    """The 2-pixel band just inside a shape's edge."""
    inner = Shape(lambda x, y: shape(x, y) + 2.0, shape.box)
    return Shape(lambda x, y: max(shape(x, y), -inner(x, y)), shape.box)


def _cat_face(canvas, cx, cy):
    ears = [polygon([(cx + s * 38, cy - 6), (cx + s * 32, cy - 50), (cx + s * 6, cy - 32)]) for s in (-1, 1)]
    head = ellipse(cx, cy + 6, 42, 36)
    whole = union(head, *ears)
    _drop_shadow(canvas, whole, 4, 4)
    for s, ear in zip((-1, 1), ears):
        _shaded(canvas, ear, SKY, DEEP_BLUE, 4.0)
        inner_ear = polygon([(cx + s * 32, cy - 10), (cx + s * 30, cy - 40), (cx + s * 13, cy - 28)])
        _fill(canvas, inner_ear, FACE_SHADOW)
    _shaded(canvas, head, SKY, DEEP_BLUE, 5.0)
    # Happy closed eyes, a white muzzle with an orange nose, a w-shaped mouth, a tongue sticking out.
    for s in (-1, 1):
        lid = bezier((cx + s * 24, cy + 2), (cx + s * 20, cy - 8), (cx + s * 10, cy - 8),
                     (cx + s * 6, cy + 2), 10)
        _fill(canvas, stroke(lid, [1.8] * 11), INK)
    _fill(canvas, ellipse(cx, cy + 18, 18, 6), PAPER)
    _fill(canvas, polygon([(cx - 6, cy + 10), (cx + 6, cy + 10), (cx, cy + 16)]), ORANGE, 1.2)
    _fill(canvas, union(ellipse(cx, cy + 31, 7, 9), rect(cx - 7, cy + 22, cx + 7, cy + 30)), ORANGE, 1.6)
    _fill(canvas, rect(cx - 0.6, cy + 26, cx + 0.6, cy + 35), INK)
    for s in (-1, 1):
        lip = bezier((cx, cy + 16), (cx, cy + 24), (cx + s * 10, cy + 26), (cx + s * 14, cy + 20), 10)
        _fill(canvas, stroke(lip, [1.2] * 11), INK)
        for k, dy in enumerate((-4, 2, 8)):
            whisker = stroke([(cx + s * 22, cy + 14 + k * 3), (cx + s * 48, cy + 8 + dy * 1.6)], [0.8, 0.55])
            _fill(canvas, whisker, INK)


def _robot_face(canvas, cx, cy):
    head = rect(cx - 38, cy - 30, cx + 38, cy + 44, 10)
    antenna = rect(cx - 1.5, cy - 45, cx + 1.5, cy - 29)
    knob = circle(cx, cy - 46, 6)
    ears = [rect(cx + s * 38 - 6, cy - 2, cx + s * 38 + 6, cy + 22, 3) for s in (-1, 1)]
    whole = union(head, antenna, knob, *ears)
    _drop_shadow(canvas, whole, 4, 4)
    _fill(canvas, antenna, STEEL, 1.2)
    _shaded(canvas, knob, ORANGE, FACE_SHADOW, 2.5)
    for ear in ears:
        _shaded(canvas, ear, STEEL, DEEP_BLUE, 3.0)
    _shaded(canvas, head, STEEL, DEEP_BLUE, 5.0)
    # Round glowing eyes, one raised brow, a grille mouth and corner bolts.
    for s in (-1, 1):
        _fill(canvas, circle(cx + s * 16, cy - 4, 11), INK)
        _fill(canvas, circle(cx + s * 16, cy - 4, 8.5), SKY)
        _fill(canvas, circle(cx + s * 16 + 1.5, cy - 2.5, 4.5), DEEP_BLUE)
        _fill(canvas, circle(cx + s * 16 - 3, cy - 7, 2.2), PAPER)
    _fill(canvas, stroke([(cx - 26, cy - 22), (cx - 8, cy - 18)], [1.8, 1.8]), INK)
    _fill(canvas, stroke([(cx + 6, cy - 22), (cx + 26, cy - 26)], [1.8, 1.8]), INK)
    grille = rect(cx - 20, cy + 18, cx + 20, cy + 34, 3)
    _fill(canvas, grille, PAPER, 1.8)
    for gx in range(-12, 13, 8):
        _fill(canvas, rect(cx + gx - 0.8, cy + 18, cx + gx + 0.8, cy + 34), INK)
    for bx, by in ((-31, -23), (31, -23), (-31, 37), (31, 37)):
        _fill(canvas, circle(cx + bx, cy + by, 2.6), PAPER, 1.0)


def draw_faces():
    canvas = Canvas(FACES_W, FACES_H, FACE_BG)
    _sun_face(canvas, 54, 53)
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
