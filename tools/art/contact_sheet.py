#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Renders every picture in assets/ under its own palette, and the base palette, onto one RGB PNG.

    python3 tools/art/contact_sheet.py [--assets assets] [--out docs/contact_sheet.png] [--scale 2]

Each indexed PNG carries the palette the show displays it under (the scene pictures that a scene
shows under a palette of its own carry that one), so the sheet shows every picture as it appears on
screen. Pictures are laid out left to right in rows, each under its file name, size and palette.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli  # noqa: E402
import indexed_png  # noqa: E402
import scene_palettes  # noqa: E402

BACKGROUND = (36, 34, 44)
LABEL = (220, 216, 228)
GAP = 16
MAX_ROW_WIDTH = 1340

# Known pictures first, in the order the show uses them, with the palette each is drawn for.
ORDER = [
    ("sprite_sheet.png", "base palette"),
    ("title_picture.png", "base palette"),
    ("flower_picture.png", "flower palette"),
    ("end_picture.png", "base palette"),
    ("faces_picture.png", "hidden part palette"),
    ("text_font.png", "text screen"),
]

# 5x7 label glyphs, one string of five columns' worth of bits per row ('#' set).
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    "_": [".....", ".....", ".....", ".....", ".....", ".....", "#####"],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    ",": [".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    "(": ["...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."],
    ")": [".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."],
    " ": ["....."] * 7,
}


class Sheet:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.rows = [bytearray(bytes(BACKGROUND) * width) for _ in range(height)]

    def put(self, x, y, rgb):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][3 * x:3 * x + 3] = bytes(rgb)

    def blit(self, x0, y0, rgb_rows, scale):
        for y, row in enumerate(rgb_rows):
            wide = bytearray()
            for x in range(0, len(row), 3):
                wide += row[x:x + 3] * scale
            for k in range(scale):
                target = self.rows[y0 + y * scale + k]
                target[3 * x0:3 * x0 + len(wide)] = wide

    def text(self, x0, y0, text, scale=2):
        for n, ch in enumerate(text.upper()):
            glyph = GLYPHS.get(ch, GLYPHS[" "])
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit == "#":
                        for sy in range(scale):
                            for sx in range(scale):
                                self.put(x0 + (n * 6 + gx) * scale + sx, y0 + gy * scale + sy, LABEL)


def palette_swatches(palette6, cell):
    """The 256 entries as a 16x16 grid of cells, entry k at column k % 16, row k // 16."""
    rgb = [bytes(indexed_png.dac_to_rgb8(v) for v in c) for c in palette6]
    rows = []
    for r in range(16):
        for y in range(cell):
            row = bytearray()
            for c in range(16):
                colour = rgb[r * 16 + c]
                border = y == cell - 1
                for x in range(cell):
                    row += bytes(BACKGROUND) if border or x == cell - 1 else colour
            rows.append(row)
    return rows


def collect(assets_dir, scale):
    """(label, rgb rows already at their final size) for every picture, known ones first."""
    names = sorted(f for f in os.listdir(assets_dir) if f.endswith(".png"))
    known = [n for n, _ in ORDER]
    ordered = [n for n in known if n in names] + [n for n in names if n not in known]
    what = dict(ORDER)
    items = []
    for name in ordered:
        picture = indexed_png.read(os.path.join(assets_dir, name))
        rows = []
        for row in picture.rgb_rows():
            wide = bytearray()
            for x in range(0, len(row), 3):
                wide += row[x:x + 3] * scale
            rows.extend([wide] * scale)
        label = (name, "%dx%d  %s" % (picture.width, picture.height, what.get(name, "own palette")))
        items.append((label, rows))
    items.append((("base_palette.txt", "256 entries"), palette_swatches(scene_palettes.base_palette(), 14)))
    return items


def layout(items):
    """Places items in rows no wider than MAX_ROW_WIDTH; returns positions and the sheet size."""
    label_height = 2 * (7 * 2 + 4) + 4
    placed = []
    x, y, row_height, width = GAP, GAP, 0, 0
    for label, rows in items:
        w, h = len(rows[0]) // 3, len(rows) + label_height
        label_w = max(len(line) for line in label) * 12
        w_total = max(w, label_w)
        if x > GAP and x + w_total + GAP > MAX_ROW_WIDTH:
            x, y, row_height = GAP, y + row_height + GAP, 0
        placed.append((x, y, label, rows))
        x += w_total + GAP
        row_height = max(row_height, h)
        width = max(width, x)
    return placed, width, y + row_height + GAP, label_height


def main(argv):
    ap = cli.parser(__doc__)
    ap.add_argument("--assets", default=cli.repo_path("assets"), help="where the pictures are (default: assets)")
    ap.add_argument("--out", default=cli.repo_path("docs", "contact_sheet.png"),
                    help="the sheet to write (default: docs/contact_sheet.png)")
    ap.add_argument("--scale", type=int, default=2, help="whole-pixel enlargement of every picture (default: 2)")
    args = ap.parse_args(argv)
    placed, width, height, label_height = layout(collect(args.assets, args.scale))
    sheet = Sheet(width, height)
    for x, y, label, rows in placed:
        for n, line in enumerate(label):
            sheet.text(x, y + n * 18, line)
        sheet.blit(x, y + label_height, rows, 1)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    indexed_png.write_rgb(args.out, width, height, sheet.rows)
    print(args.out)


if __name__ == "__main__":
    main(sys.argv[1:])
