# SPDX-License-Identifier: GPL-2.0-or-later
"""Signed-distance shapes for the art tools: negative inside, positive outside, in pixels.

Shapes are plain functions of (x, y). They combine with min (union), max (intersection) and
max(a, -b) (cut), so a letter or a leaf is a small expression instead of a bitmap. The distances
are exact for the primitives and close enough after combining for outlines a few pixels wide.
"""

import math


class Shape:
    """A distance function with a bounding box (x0, y0, x1, y1) outside which it is never negative."""

    def __init__(self, fn, box):
        self.fn = fn
        self.box = box

    def __call__(self, x, y):
        x0, y0, x1, y1 = self.box
        # Far outside the box the distance to the box is a safe lower bound and saves the work.
        dx = max(x0 - x, 0.0, x - x1)
        dy = max(y0 - y, 0.0, y - y1)
        if dx > 24.0 or dy > 24.0:
            return math.hypot(dx, dy)
        return self.fn(x, y)


def _merge_boxes(shapes):
    return (min(s.box[0] for s in shapes), min(s.box[1] for s in shapes),
            max(s.box[2] for s in shapes), max(s.box[3] for s in shapes))


def union(*shapes):
    shapes = [s for s in shapes if s is not None]
    return Shape(lambda x, y: min(s(x, y) for s in shapes), _merge_boxes(shapes))


def intersect(a, b):
    return Shape(lambda x, y: max(a(x, y), b(x, y)), a.box)


def cut(a, b):
    """a with b taken out."""
    return Shape(lambda x, y: max(a(x, y), -b.fn(x, y)), a.box)


def grow(a, amount):
    x0, y0, x1, y1 = a.box
    return Shape(lambda x, y: a(x, y) - amount, (x0 - amount, y0 - amount, x1 + amount, y1 + amount))


def transformed(a, to_local, box):
    """a seen through a mapping from picture coordinates to a's own coordinates."""
    def fn(x, y):
        lx, ly = to_local(x, y)
        return a(lx, ly)
    return Shape(fn, box)


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def rect(x0, y0, x1, y1, round_by=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - round_by, (y1 - y0) / 2 - round_by

    def fn(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - round_by
    return Shape(fn, (x0, y0, x1, y1))


def ellipse(cx, cy, rx, ry):
    """Close to a true distance near the outline, which is all the outlines and bevels need."""
    def fn(x, y):
        px, py = x - cx, y - cy
        k0 = math.hypot(px / rx, py / ry)
        if k0 < 1e-9:
            return -min(rx, ry)
        k1 = math.hypot(px / (rx * rx), py / (ry * ry))
        return k0 * (k0 - 1.0) / k1
    return Shape(fn, (cx - rx, cy - ry, cx + rx, cy + ry))


def ring(cx, cy, rx, ry, thick_x, thick_y):
    """An elliptic ring whose sides are thick_x wide and whose top and bottom are thick_y high."""
    outer = ellipse(cx, cy, rx + thick_x / 2, ry + thick_y / 2)
    inner = ellipse(cx, cy, rx - thick_x / 2, ry - thick_y / 2)
    return Shape(lambda x, y: max(outer.fn(x, y), -inner.fn(x, y)), outer.box)


def half_plane(px, py, nx, ny):
    """Everything on the side of the line through (px, py) away from the normal (nx, ny)."""
    length = math.hypot(nx, ny)
    nx, ny = nx / length, ny / length
    return Shape(lambda x, y: (x - px) * nx + (y - py) * ny, (-1e9, -1e9, 1e9, 1e9))


def wedge(cx, cy, angle_from, angle_to):
    """The angular sector from angle_from to angle_to (degrees, 0 = right, 90 = down), under 180 wide."""
    a0, a1 = math.radians(angle_from), math.radians(angle_to)
    # Inside means left of the ray at a0 turning towards a1 and right of the ray at a1.
    n0 = (math.sin(a0), -math.cos(a0))
    n1 = (-math.sin(a1), math.cos(a1))

    def fn(x, y):
        px, py = x - cx, y - cy
        return max(px * n0[0] + py * n0[1], px * n1[0] + py * n1[1])
    return Shape(fn, (-1e9, -1e9, 1e9, 1e9))


def segment_distance(x, y, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    wx, wy = x - ax, y - ay
    length2 = vx * vx + vy * vy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, (wx * vx + wy * vy) / length2))
    return math.hypot(wx - t * vx, wy - t * vy), t


def stroke(points, radii):
    """A brush line through points whose half-width runs through radii (one per point)."""
    segs = list(zip(points[:-1], points[1:], radii[:-1], radii[1:]))
    pad = max(radii)
    box = (min(p[0] for p in points) - pad, min(p[1] for p in points) - pad,
           max(p[0] for p in points) + pad, max(p[1] for p in points) + pad)

    def fn(x, y):
        best = 1e9
        for (ax, ay), (bx, by), ra, rb in segs:
            d, t = segment_distance(x, y, ax, ay, bx, by)
            d -= ra + (rb - ra) * t
            if d < best:
                best = d
        return best
    return Shape(fn, box)


def polygon(points):
    """A filled polygon (even-odd rule) with its true edge distance."""
    n = len(points)
    box = (min(p[0] for p in points), min(p[1] for p in points),
           max(p[0] for p in points), max(p[1] for p in points))

    def fn(x, y):
        best = 1e9
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            d, _ = segment_distance(x, y, ax, ay, bx, by)
            best = min(best, d)
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -best if inside else best
    return Shape(fn, box)


def bezier(p0, p1, p2, p3, steps=24):
    """Points along a cubic curve, for strokes and outlines."""
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return pts


def sample(shape, width, height):
    """The distance at every pixel centre, row-major."""
    return [shape(x + 0.5, y + 0.5) for y in range(height) for x in range(width)]


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither_pick(ramp, t, x, y):
    """ramp[t * (len - 1)] with ordered dithering between the two nearest entries (t in 0..1)."""
    t = max(0.0, min(1.0, t)) * (len(ramp) - 1)
    i = int(t)
    frac = t - i
    if i >= len(ramp) - 1:
        return ramp[-1]
    return ramp[i + 1] if frac * 16 > BAYER4[y & 3][x & 3] + 0.5 else ramp[i]
