#!/usr/bin/env python3
"""png_columns.py PICTURE.png ROW X0 X1 Y0 Y1: reads an 8-bit, non-interlaced PNG (as a browser's
screenshot is) and prints two lines: the x of every red pixel in row ROW, and the number of pixels
in the box X0..X1 x Y0..Y1 that are neither white nor near-white. Its read_png serves png_page.py."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG file")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or interlace != 0 or colour not in (2, 6):
        sys.exit("only 8-bit RGB or RGBA, not interlaced")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    # "Up" rows, most of a screenshot's, all at once: bytes added without carries between them.
    low7 = int.from_bytes(b"\x7f" * stride, "little")
    high = int.from_bytes(b"\x80" * stride, "little")
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 2:
            a, b = int.from_bytes(line, "little"), int.from_bytes(previous, "little")
            line = bytearray((((a & low7) + (b & low7)) ^ ((a ^ b) & high)).to_bytes(stride, "little"))
            kind = 0
        for i in range(stride if kind != 0 else 0):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def main():
    path, row, x0, x1, y0, y1 = sys.argv[1], *map(int, sys.argv[2:7])
    width, height, channels, rows = read_png(path)
    pixel = lambda x, y: tuple(rows[y][x * channels:x * channels + 3])
    red = [x for x in range(width) if (lambda p: p[0] > 150 and p[1] < 110 and p[2] < 110)(pixel(x, row))]
    print(" ".join(map(str, red)))
    print(sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(pixel(x, y)) < 200))


if __name__ == "__main__":
    main()
