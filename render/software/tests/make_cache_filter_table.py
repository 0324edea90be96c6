#!/usr/bin/env python3
"""Writes cache_filter_table.txt: displacement map filters run by the renderer over a cached
node, alone and followed by a filter that only grows the output, computed here from the
filter chain's rules.

    /usr/bin/python3 make_cache_filter_table.py

Each filter of a node's chain takes the whole output of the filter before it as its source,
which is also its clip (where valid pixels lie): a displacement reads within that source
(wrapping or clamping at its edges), its map lies at the map point from the source's corner, and
the colour mode grows the output by the largest move the map can make (trunc(scale x largest
|channel - 128| / 256) on each side), showing its colour there and wherever a move reads past the
source. The second filter in some rows (grow 1) leaves every pixel and reaches one pixel further
on each side: it adds a transparent border of one pixel.

Lines (words are premultiplied 0xAARRGGBB, row by row):

  content <x> <y> <w> <h> : <words>          the node's pixels, at (x, y) on the stage
  map <w> <h> : <words>
  displacement <px> <py> <cx> <cy> <sx> <sy> <mode> <colour> <grow> : <x> <y> <w> <h> : <words>

The result is the chain's output placed on the stage at (x, y); the stage is transparent
elsewhere.
"""
import math

import numpy as np

from make_filter_tables import SHIFTS, displaced_pixel, scale_by_alpha, unpremultiply

RNG = np.random.default_rng(20261216)
CONTENT_X, CONTENT_Y = 11, 9
BLOCK = 3


def content():
    """Twelve opaque blocks of 3 x 3 pixels, four across and three down (the test draws them
    as rectangles)."""
    colours = [0xFF000000 | int(c) for c in RNG.integers(0, 1 << 24, size=12)]
    rows = []
    for y in range(3 * BLOCK):
        rows.append([colours[(y // BLOCK) * 4 + x // BLOCK] for x in range(4 * BLOCK)])
    return rows


def opaque_map(width, height):
    return [[0xFF000000 | int(c) for c in RNG.integers(0, 1 << 24, size=width)] for _ in range(height)]


def displacement(source, m, px, py, cx, cy, sx, sy, mode, colour):
    """The displacement of the whole source (its clip), as the filter's apply and its bands do."""
    h, w = len(source), len(source[0])
    mh, mw = len(m), len(m[0])
    straight_map = [[unpremultiply(word) for word in row] for row in m]
    largest = [0, 0]
    for row in straight_map:
        for word in row:
            for axis, component in enumerate((cx, cy)):
                if component in SHIFTS:
                    largest[axis] = max(largest[axis], abs(((word >> SHIFTS[component]) & 255) - 128))
    ex = ey = 0
    if mode == 3:
        ex = abs(math.trunc(np.float32(sx) * largest[0] / 256.0))
        ey = abs(math.trunc(np.float32(sy) * largest[1] / 256.0))
    fill = scale_by_alpha(colour | 0xFF000000, colour >> 24)
    kx, ky = int(np.trunc(np.float32(sx) * 256.0)), int(np.trunc(np.float32(sy) * 256.0))

    out_w, out_h = w + 2 * ex, h + 2 * ey
    out = [[source[y - ey][x - ex] if ex <= x < ex + w and ey <= y < ey + h else fill for x in range(out_w)]
           for y in range(out_h)]
    for oy in range(out_h):
        for ox in range(out_w):
            # The source's coordinates of this output pixel, and the map's.
            x, y = ox - ex, oy - ey
            mx, my = x - px, y - py
            if not (0 <= mx < mw and 0 <= my < mh):
                continue
            out[oy][ox] = displaced_pixel(source, straight_map[my][mx], x, y, cx, cy, kx, ky, mode, fill)
    return out, ex, ey


def grown_by_one(pixels):
    w = len(pixels[0])
    return [[0] * (w + 2)] + [[0] + row + [0] for row in pixels] + [[0] * (w + 2)]


def words(rows):
    return ' '.join('%08x' % v for row in rows for v in row)


def main():
    picture = content()
    m = opaque_map(7, 5)
    lines = ['content %d %d %d %d : %s' % (CONTENT_X, CONTENT_Y, len(picture[0]), len(picture), words(picture)),
             'map %d %d : %s' % (len(m[0]), len(m), words(m))]
    cases = [
        # px, py, cx, cy, sx, sy, mode, colour, grow
        (2, 1, 1, 2, 12, -9, 0, 0, 0),
        (2, 1, 1, 2, 12, -9, 0, 0, 1),
        (-1, 3, 4, 1, -15, 20, 0, 0, 1),
        (2, 1, 1, 2, 12, -9, 1, 0, 1),
        (6, 5, 2, 4, 30, 30, 1, 0, 1),
        (2, 1, 1, 2, 12, -9, 2, 0, 1),
        (2, 1, 1, 2, 12, -9, 3, 0xFF3366CC, 0),
        (-2, -1, 1, 2, 6, 6, 3, 0xFF3366CC, 0),
        (-2, -1, 1, 2, 6, 6, 3, 0x80FF8000, 1),
        (8, 5, 8, 4, 9, 9, 3, 0xFF00A000, 0),
    ]
    for px, py, cx, cy, sx, sy, mode, colour, grow in cases:
        out, ex, ey = displacement(picture, m, px, py, cx, cy, sx, sy, mode, colour)
        x, y = CONTENT_X - ex, CONTENT_Y - ey
        if grow:
            out = grown_by_one(out)
            x, y = x - 1, y - 1
        lines.append('displacement %d %d %d %d %g %g %d %08x %d : %d %d %d %d : %s' % (
            px, py, cx, cy, sx, sy, mode, colour, grow, x, y, len(out[0]), len(out), words(out)))
    with open('cache_filter_table.txt', 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
