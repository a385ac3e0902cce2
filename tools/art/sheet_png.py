"""Writing and reading 8-bit indexed PNG files with nothing but zlib.

The writer always uses filter 0 and zlib level 9, so the same pixels give the same bytes: the
pictures can be regenerated and compared. The reader accepts what the writer produces (and any
unfiltered or filtered 8-bit indexed PNG), which is all the art tools need to check their output.
"""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def dac_to_rgb8(value):
    """A 6-bit DAC component as the 8-bit sample the PNG stores (top bits repeated at the bottom)."""
    return ((value << 2) | (value >> 4)) & 0xFF


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_indexed(path, width, height, pixels, palette6):
    """pixels: width*height indices, row-major; palette6: up to 256 (r, g, b) triples of 6-bit values."""
    if len(pixels) != width * height:
        raise ValueError("pixel count does not match the size")
    if not 1 <= len(palette6) <= 256 or max(pixels) >= len(palette6):
        raise ValueError("the palette must have 1..256 entries and cover every pixel")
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
    out = bytearray(SIGNATURE)
    out += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    out += _chunk(b"PLTE", bytes(plte))
    out += _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def write_rgb(path, width, height, rgb):
    """rgb: width*height*3 bytes, row-major."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += rgb[y * width * 3:(y + 1) * width * 3]
    out = bytearray(SIGNATURE)
    out += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    out += _chunk(b"IDAT", zlib.compress(bytes(raw), 6))
    out += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_indexed(path):
    """Returns (width, height, header fields, pixels, palette of 8-bit triples) of an 8-bit indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        raise ValueError(path + ": not a PNG file")
    pos = 8
    header = None
    palette = []
    idat = bytearray()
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
    if depth != 8 or colour_type != 3 or interlace != 0:
        raise ValueError(path + ": not an 8-bit non-interlaced indexed PNG")
    raw = zlib.decompress(bytes(idat))
    pixels = bytearray()
    prev = bytearray(width)
    for y in range(height):
        ftype = raw[y * (width + 1)]
        line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for i in range(width):
            a = line[i - 1] if i else 0
            b = prev[i]
            c = prev[i - 1] if i else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif ftype == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 0xFF
        pixels += line
        prev = line
    return width, height, header, bytes(pixels), palette
