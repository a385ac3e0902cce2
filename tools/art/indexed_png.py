# SPDX-License-Identifier: GPL-2.0-or-later
"""Minimal PNG reading and writing for the art tools (no third-party modules).

Writes 8-bit indexed pictures (colour type 3) and 8-bit RGB pictures (colour type 2) with filter 0
and zlib level 9, so the same pixels always give the same bytes. Reads colour types 0, 2 and 3 at the
bit depths the project's art uses, undoing all five row filters.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def dac_to_rgb8(value):
    """A 6-bit DAC component as the 8-bit value the pictures store: (v << 2) | (v >> 4)."""
    return ((value << 2) | (value >> 4)) & 0xFF


def write_indexed(path, width, height, pixels, palette6):
    """pixels: width*height palette indices, row-major. palette6: 256 (r, g, b) 6-bit triples."""
    if len(pixels) != width * height:
        raise ValueError("pixel count does not match the size")
    if len(palette6) != 256:
        raise ValueError("palette must have 256 entries")
    plte = bytearray()
    for rgb in palette6:
        for v in rgb:
            if not 0 <= v <= 63:
                raise ValueError("palette component outside 0..63")
            plte.append(dac_to_rgb8(v))
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += bytes(pixels[y * width:(y + 1) * width])
    _write(path, width, height, 3, bytes(plte), bytes(raw))


def write_rgb(path, width, height, rgb_rows):
    """rgb_rows: height bytes-like rows of width*3 bytes each."""
    raw = bytearray()
    for row in rgb_rows:
        if len(row) != width * 3:
            raise ValueError("row length does not match the width")
        raw.append(0)
        raw += row
    _write(path, width, height, 2, None, bytes(raw))


def _write(path, width, height, colour_type, plte, raw):
    out = bytearray(SIGNATURE)
    out += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if plte is not None:
        out += _chunk(b"PLTE", plte)
    out += _chunk(b"IDAT", zlib.compress(raw, 9))
    out += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


class Picture:
    """A decoded picture: width, height, colour type, per-pixel samples and the palette (if any)."""

    def __init__(self, width, height, colour_type, samples, palette):
        self.width = width
        self.height = height
        self.colour_type = colour_type
        self.samples = samples      # indexed/grey: one value per pixel; RGB: three per pixel
        self.palette = palette      # list of (r, g, b) 8-bit triples, or None

    def rgb_rows(self):
        """Rows of 8-bit RGB bytes as the picture shows."""
        rows = []
        w = self.width
        for y in range(self.height):
            row = bytearray()
            if self.colour_type == 3:
                for v in self.samples[y * w:(y + 1) * w]:
                    row += bytes(self.palette[v]) if v < len(self.palette) else b"\0\0\0"
            elif self.colour_type == 0:
                for v in self.samples[y * w:(y + 1) * w]:
                    row += bytes((v, v, v))
            else:
                row += bytes(self.samples[y * w * 3:(y + 1) * w * 3])
            rows.append(row)
        return rows


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        raise ValueError(path + ": not a PNG file")
    pos = 8
    idat = bytearray()
    palette = None
    header = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour_type, _, _, interlace = header
    if interlace != 0 or colour_type not in (0, 2, 3):
        raise ValueError(path + ": unsupported PNG layout")
    channels = 3 if colour_type == 2 else 1
    bits_per_pixel = depth * channels
    stride = (width * bits_per_pixel + 7) // 8
    bpp = max(1, bits_per_pixel // 8)
    raw = zlib.decompress(bytes(idat))
    prev = bytearray(stride)
    samples = []
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif ftype == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 0xFF
        prev = line
        if depth == 8:
            samples.extend(line[:width * channels])
        else:
            mask = (1 << depth) - 1
            for x in range(width):
                bit = x * depth
                samples.append((line[bit >> 3] >> (8 - depth - (bit & 7))) & mask)
    if colour_type == 0 and depth < 8:
        scale = 255 // ((1 << depth) - 1)
        samples = [v * scale for v in samples]
    return Picture(width, height, colour_type, samples, palette)
