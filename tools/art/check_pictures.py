#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the scene pictures in assets/ against the rules their drawing follows; prints each failure.

    tools/art/check_pictures.py [ASSETS_DIR]

The title: its "a" never reads as an "o" under any palette the title fades through, its outlines
have no one-pixel notches, bumps or orphan pixels, no white highlight lies under a counter, its
faces step through their ramp one value at a time with no pixel alone in its value, and glints
shine inside the faces on several letters, clear of the outline, streaks along some bowls.
The faces: palette entry 24, a shade of the big font, only for small details, dark purple only in
thin crescents, and the sun 1.2 times as wide as tall. The flower: the pixels outside its two
moving parts grouped into small shapes, none alone. Exit status 0 when every rule holds. The
layout rules the scenes rely on (entries, margins, regions) are checked by the test suite on the
embedded bytes.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli  # noqa: E402
import indexed_png  # noqa: E402
from check_report import report  # noqa: E402
import scene_palettes  # noqa: E402

TITLE_WHITE = 28
# The title fades in from every component at 60, one unit a frame, over at most 60 frames; entry 0
# is never written by the fade and stays black.
FADE_STEPS = 60
# At least this share of the light regions the two letters enclose is enclosed by only one of them.
A_O_DIFFERENCE = 0.25
# Entry 24 is a shade of the big font; the faces may use it for this many pixels at most.
FACES_SHADE_24_LIMIT = 120
FACE_FONT_SHADE = 24
# The faces' dark purple, near the ground's purple, is kept to a thin crescent on each face.
FACE_DARK, FACES_DARK_SHARE_LIMIT = 86, 0.22
# A pixel shows 1.2 times as tall as wide on the 4:3 screen: the sun is drawn that much wider.
SUN_ASPECT, SUN_ASPECT_TOLERANCE = 1.2, 0.08


def fade_palette(step, base=None):
    """The palette after `step` fade steps from all 60 toward the base palette; entry 0 black."""
    base = base or scene_palettes.base_palette()
    palette = []
    for rgb in base:
        palette.append(tuple(max(v, 60 - step) if v < 60 else min(v, 60 + step) for v in rgb))
    palette[0] = (0, 0, 0)
    return palette


def title_palettes():
    """Every palette the title is seen under: each fade step, then the base palette itself."""
    return [fade_palette(step) for step in range(1, FADE_STEPS + 1)] + [scene_palettes.base_palette()]


def luminance(rgb):
    r, g, b = rgb
    return 0.30 * r + 0.59 * g + 0.11 * b


def counters(tile, palette, share):
    """The pixels of the light regions a letter encloses (its counters, and between outlines its
    faces), light meaning lighter than `share` of the way from the darkest to the lightest colour
    the tile shows under the palette. A region that reaches the tile's edge is not enclosed."""
    height, width = len(tile), len(tile[0])
    levels = [[luminance(palette[v]) for v in row] for row in tile]
    darkest = min(min(row) for row in levels)
    lightest = max(max(row) for row in levels)
    threshold = darkest + share * (lightest - darkest)
    seen = set()
    enclosed = set()
    for y in range(height):
        for x in range(width):
            if (x, y) in seen or levels[y][x] < threshold:
                continue
            region, todo, open_ = [], [(x, y)], False
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                region.append((px, py))
                open_ = open_ or px in (0, width - 1) or py in (0, height - 1)
                for qx, qy in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if 0 <= qx < width and 0 <= qy < height and (qx, qy) not in seen and levels[qy][qx] >= threshold:
                        seen.add((qx, qy))
                        todo.append((qx, qy))
            if not open_:
                enclosed.update(region)
    return enclosed


def letter_difference(tile_a, tile_b, palette):
    """How differently two letters read under a palette: the share of their enclosed light regions
    (see counters) that only one of them has, at a quarter, half and three quarters of the way from
    dark to light; the largest of the three. An "a" that is an "o" with a stem shares the "o"'s
    counter; a double-storey "a" does not."""
    best = 0.0
    for share in (0.25, 0.5, 0.75):
        in_a, in_b = counters(tile_a, palette, share), counters(tile_b, palette, share)
        either = in_a | in_b
        if either:
            best = max(best, len(in_a ^ in_b) / len(either))
    return best


def a_o_differences(tiles):
    """letter_difference of the title's "a" and "o" under each of the title's palettes."""
    tile_a, tile_o = tiles
    return [letter_difference(tile_a, tile_o, palette) for palette in title_palettes()]


def edge_faults(pixels, width, height, kind_of):
    """(x, y, what) for every pixel whose kind (kind_of(value)) differs from three or all four of
    its neighbours' one kind (a notch or a bump), or from all eight neighbours (an orphan)."""
    def kind(x, y):
        if 0 <= x < width and 0 <= y < height:
            return kind_of(pixels[y * width + x])
        return kind_of(TITLE_WHITE)
    faults = []
    for y in range(height):
        for x in range(width):
            own = kind(x, y)
            around = [kind(x + dx, y + dy) for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))]
            others = [k for k in around if k != own]
            if others and max(others.count(k) for k in others) >= 3:
                faults.append((x, y, "notch or bump"))
            elif all(kind(x + dx, y + dy) != own for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dx or dy):
                faults.append((x, y, "orphan"))
    return faults


def holes_under_counters(pixels, width, height):
    """(x, y) of every white highlight along a letter's top that lies under a counter instead of
    under the ground: white below black below something drawn reads as a hole through the letter."""
    holes = []
    for y in range(1, height - 1):
        for x in range(width):
            if pixels[y * width + x] != TITLE_WHITE or pixels[(y - 1) * width + x] != 0:
                continue
            if pixels[(y + 1) * width + x] in (0, TITLE_WHITE):
                continue
            k = y - 1
            while k >= 0 and pixels[k * width + x] == 0:
                k -= 1
            if k >= 0 and pixels[k * width + x] != TITLE_WHITE:
                holes.append((x, y))
    return holes


# The dark reds the title's faces may be shaded with, and the glints' white.
TITLE_REDS = (29, 30, 31, 60, 61, 62, 63, 64, 80, 86)
TITLE_GLINTS_MIN = 3
NEIGHBOURS = ((-1, 0), (1, 0), (0, -1), (0, 1))


def ramp_faults(pixels, width, height, palette):
    """(x, y, what) for every red pixel of the title's faces beside one more than one step from it
    on the ramp of the reds the picture uses, in order of lightness (a jump), or with none of its
    eight neighbours in its value (a speck)."""
    used = sorted({v for v in pixels if v in TITLE_REDS}, key=lambda v: luminance(palette[v]))
    step = {v: k for k, v in enumerate(used)}
    faults = []
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            own = pixels[y * width + x]
            if own not in step:
                continue
            if any(abs(step.get(pixels[(y + dy) * width + x + dx], step[own]) - step[own]) > 1 for dx, dy in NEIGHBOURS):
                faults.append((x, y, "a jump of more than one step"))
            elif all(pixels[(y + dy) * width + x + dx] != own for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dx or dy):
                faults.append((x, y, "a speck"))
    return faults


def glints(pixels, width, height):
    """The glints: the groups of white pixels, other than the ground around the lettering and the
    counters inside it, that lie against the red of a face; each as its pixels and whether it also
    touches the black outline."""
    seen, groups = set(), []
    for start in range(width * height):
        if start in seen or pixels[start] != TITLE_WHITE:
            continue
        group, todo, ground, red, black = [], [start], False, False, False
        seen.add(start)
        while todo:
            i = todo.pop()
            x, y = i % width, i // width
            group.append((x, y))
            for dx, dy in NEIGHBOURS:
                nx, ny = x + dx, y + dy
                if not (0 <= nx < width and 0 <= ny < height):
                    ground = True
                    continue
                j = ny * width + nx
                red = red or pixels[j] in TITLE_REDS
                black = black or pixels[j] == 0
                if pixels[j] == TITLE_WHITE and j not in seen:
                    seen.add(j)
                    todo.append(j)
        if red and not ground:
            groups.append((group, black))
    return groups


# Glints are shaped by the stroke they lie on: at least this many streaks of at least this many
# pixels along the curve of a bowl, beside the spots on the stems.
TITLE_STREAKS_MIN, TITLE_STREAK_LENGTH = 2, 10


def glint_length(group):
    """The greatest distance between two pixels of a glint."""
    return max(math.hypot(ax - bx, ay - by) for ax, ay in group for bx, by in group)


def title_kind(value):
    """The title's outlines: black, white, and everything drawn in between."""
    return "black" if value == 0 else "white" if value == TITLE_WHITE else "drawn"


def loose_groups(pixels, width, height, background, parts):
    """The 8-connected groups of the pixels that are not background and lie outside every part."""
    def loose(x, y):
        return (pixels[y * width + x] != background
                and not any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in parts))
    seen = set()
    groups = []
    for y in range(height):
        for x in range(width):
            if (x, y) in seen or not loose(x, y):
                continue
            group, todo = [], [(x, y)]
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                group.append((px, py))
                for dx in (-1, 0, 1):
                    for dy in (-1, 0, 1):
                        q = (px + dx, py + dy)
                        if 0 <= q[0] < width and 0 <= q[1] < height and q not in seen and loose(*q):
                            seen.add(q)
                            todo.append(q)
            groups.append(group)
    return groups


def dark_purple_shares(pixels, width, height, background):
    """(first column, last column, share of FACE_DARK among the drawn pixels) for each face, the
    faces being the runs of columns that hold anything but the background."""
    shares, first = [], None
    for x in range(width + 1):
        drawn = x < width and any(pixels[y * width + x] != background for y in range(height))
        if drawn and first is None:
            first = x
        if drawn or first is None:
            continue
        face = [pixels[y * width + fx] for y in range(height) for fx in range(first, x)]
        drawn_pixels = [v for v in face if v != background]
        shares.append((first, x - 1, drawn_pixels.count(FACE_DARK) / len(drawn_pixels)))
        first = None
    return shares


def sun_width_to_height(pixels, width, height, background):
    """Width over height of the first face from the left (the sun, rays and all)."""
    x0, y0, x1, y1 = None, height, None, -1
    for x in range(width):
        rows = [y for y in range(height) if pixels[y * width + x] != background]
        if not rows:
            if x0 is not None:
                break
            continue
        x0 = x if x0 is None else x0
        x1 = x
        y0, y1 = min(y0, rows[0]), max(y1, rows[-1])
    return (x1 - x0 + 1) / (y1 - y0 + 1)


def check(assets):
    import pictures  # the title's "o" is drawn by the title's own hand
    failures = []
    title = indexed_png.read(os.path.join(assets, "title_picture.png"))
    for x, y, what in edge_faults(title.samples, title.width, title.height, title_kind)[:20]:
        failures.append("title: %s at column %d, row %d" % (what, x, y))
    for x, y in holes_under_counters(title.samples, title.width, title.height)[:20]:
        failures.append("title: a highlight under a counter at column %d, row %d reads as a hole" % (x, y))
    for x, y, what in ramp_faults(title.samples, title.width, title.height, scene_palettes.base_palette())[:20]:
        failures.append("title: %s in the faces' ramp at column %d, row %d" % (what, x, y))
    shine = glints(title.samples, title.width, title.height)
    print("title: %d glints of %s pixels" % (len(shine), sorted(len(group) for group, _ in shine)))
    for group, touches in shine:
        if touches:
            failures.append("title: the glint at column %d, row %d touches the outline" % group[0])
    if len(shine) < TITLE_GLINTS_MIN:
        failures.append("title: %d glints, fewer than %d" % (len(shine), TITLE_GLINTS_MIN))
    lengths = sorted(glint_length(group) for group, _ in shine)
    print("title: glints %s pixels long" % ", ".join("%.0f" % n for n in lengths))
    if sum(n >= TITLE_STREAK_LENGTH for n in lengths) < TITLE_STREAKS_MIN:
        failures.append("title: fewer than %d glints run %d pixels or more along a bowl: one dash stamped on every letter"
                        % (TITLE_STREAKS_MIN, TITLE_STREAK_LENGTH))
    differences = a_o_differences(pictures.title_letter_tiles())
    worst = min(range(len(differences)), key=differences.__getitem__)
    print("title: \"a\" and \"o\" differ in %.0f%% of their enclosed light regions at least (fade step %s)"
          % (100 * differences[worst], worst + 1 if worst < FADE_STEPS else "none: the base palette"))
    # Without keys the plain show's refresh r shows fade step r - 83 (the washed-out frames 86..100
    # are steps 3..17).
    washed = differences[3 - 1:17]
    print("title: in the washed-out refreshes 86..100 at least %.0f%%" % (100 * min(washed)))
    for step, difference in enumerate(differences, 1):
        if difference < A_O_DIFFERENCE:
            failures.append("title: \"a\" reads as \"o\" after %d fade steps (%.0f%% of their enclosed regions differ)"
                            % (step, 100 * difference))
    faces = indexed_png.read(os.path.join(assets, "faces_picture.png"))
    shade_24 = faces.samples.count(FACE_FONT_SHADE)
    print("faces: %d pixels of entry %d" % (shade_24, FACE_FONT_SHADE))
    if shade_24 > FACES_SHADE_24_LIMIT:
        failures.append("faces: %d pixels of entry %d, a shade of the big font (at most %d)"
                        % (shade_24, FACE_FONT_SHADE, FACES_SHADE_24_LIMIT))
    for first, last, share in dark_purple_shares(faces.samples, faces.width, faces.height, pictures.FACE_BG):
        print("faces: columns %d..%d, %.0f%% dark purple" % (first, last, 100 * share))
        if share > FACES_DARK_SHARE_LIMIT:
            failures.append("faces: the face at columns %d..%d is %.0f%% dark purple (entry %d), more than a thin crescent"
                            % (first, last, 100 * share, FACE_DARK))
    ratio = sun_width_to_height(faces.samples, faces.width, faces.height, pictures.FACE_BG)
    print("faces: the sun %.2f times as wide as tall" % ratio)
    if abs(ratio - SUN_ASPECT) > SUN_ASPECT_TOLERANCE:
        failures.append("faces: the sun is %.2f times as wide as tall, not %.1f: it does not show round" % (ratio, SUN_ASPECT))
    flower = indexed_png.read(os.path.join(assets, "flower_picture.png"))
    groups = loose_groups(flower.samples, flower.width, flower.height, pictures.BG,
                          (pictures.LOWER_LEFT, pictures.UPPER_RIGHT))
    print("flower: %d pixels outside the moving parts, in %d groups of %s pixels"
          % (sum(len(g) for g in groups), len(groups), sorted(len(g) for g in groups)))
    for group in groups:
        if len(group) < pictures.LOOSE_GROUP_MIN:
            failures.append("flower: a loose group of %d pixels at column %d, row %d reads as dust"
                            % (len(group), group[0][0], group[0][1]))
    return failures


def main(argv=None):
    ap = cli.parser(__doc__)
    ap.add_argument("assets", nargs="?", default=cli.repo_path("assets"),
                    help="where the pictures are (default: assets)")
    assets = ap.parse_args(argv).assets
    return report(assets, check(assets))


if __name__ == "__main__":
    sys.exit(main())
