#!/usr/bin/env python3
"""png_page.py SCREENSHOT.png: what a browser's screenshot of the night's page shows, one line each:
  frames Y...                 the rows of the pictures' plotting areas' edges (long dark lines)
  picture TOP BOTTOM B R H X  between two such edges: how many pixels are the spans' blue, the
                              gaps' red and the hatching's amber of images never listed, and the
                              leftmost amber pixel's x (-1 for none)
  status N0 N1 N2 N3          above the first picture: the pixels of each status's colour, 0 to 3
  bottom_white 0|1            whether the last 20 rows are all white: no scroll bar across the page
Each test is made a row at a time: a channel's bytes through a table of 0 and 1, the three ANDed."""
import sys

from png_columns import read_png


def table(test):
    return bytes(1 if test(v) else 0 for v in range(256))


def main():
    width, height, channels, rows = read_png(sys.argv[1])

    def mask(y, tests):
        row = bytes(rows[y])
        bits = -1
        for channel, test in enumerate(tests):
            bits &= int.from_bytes(row[channel::channels].translate(test), "big")
        return bits

    count = lambda bits: bin(bits).count("1")
    dark = [table(lambda v: v < 170)] * 3
    blue = [table(lambda v: v < 90), table(lambda v: 90 <= v <= 150), table(lambda v: v > 150)]
    red = [table(lambda v: v > 150), table(lambda v: v < 110), table(lambda v: v < 110)]
    amber = [table(lambda v: v > 200), table(lambda v: 140 <= v <= 200), table(lambda v: v < 130)]
    white = [table(lambda v: v >= 250)] * 3

    # A long dark line: at least 900 dark pixels in the row (the gaps' red marks cross it).
    edges = []
    for y in range(height):
        if count(mask(y, dark)) >= 900 and (not edges or y > edges[-1] + 2):
            edges.append(y)
    print("frames", *edges)

    for top, bottom in zip(edges[0::2], edges[1::2]):
        counts = [sum(count(mask(y, tests)) for y in range(top + 2, bottom - 1)) for tests in (blue, red, amber)]
        lefts = [mask(y, amber).to_bytes(width, "big").find(b"\x01") for y in range(top + 2, bottom - 1)]
        print("picture", top, bottom, *counts, min([x for x in lefts if x >= 0], default=-1))

    colours = [(0xdc, 0xf1, 0xd8), (0xff, 0xe9, 0xa8), (0xff, 0xc9, 0xa8), (0xf4, 0xb6, 0xb6)]
    above = edges[0] if edges else height
    status = []
    for colour in colours:
        near = [table(lambda v, c=c: abs(v - c) <= 3) for c in colour]
        status.append(sum(count(mask(y, near)) for y in range(above)))
    print("status", *status)
    bottom_white = all(count(mask(y, white)) == width for y in range(height - 20, height))
    print("bottom_white", int(bottom_white))


main()
