# SPDX-License-Identifier: GPL-2.0-or-later
"""A 320x200 (or any size) canvas of palette indices with the few drawing operations the art needs."""


class Canvas:
    def __init__(self, width, height, fill=0):
        self.width = width
        self.height = height
        self.pixels = bytearray([fill]) * (width * height)

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the inclusive rectangle x0..x1, y0..y1."""
        for y in range(y0, y1 + 1):
            self.pixels[y * self.width + x0:y * self.width + x1 + 1] = bytes([colour]) * (x1 - x0 + 1)

    def draw_bitmap(self, x0, y0, rows, colours):
        """rows: strings; each character is looked up in colours (a missing character leaves the pixel)."""
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch in colours:
                    self.put(x0 + dx, y0 + dy, colours[ch])

    def paste(self, x0, y0, other):
        for y in range(other.height):
            row = other.pixels[y * other.width:(y + 1) * other.width]
            start = (y0 + y) * self.width + x0
            self.pixels[start:start + other.width] = row
