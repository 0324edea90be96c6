#!/usr/bin/python3
"""Writes raster_table.txt: triangles with a colour at each corner and the pixels a GL
rasteriser must give them on a 32 x 32 back buffer, computed here with numpy from the rules of
GL rasterisation, for GLESRasterTests.

    /usr/bin/python3 make_raster_table.py

The rules:
- a pixel belongs to a triangle when its centre (x + 0.5, y + 0.5) lies inside it;
- a centre exactly on an edge belongs to the triangle only when the edge is a top or a left
  edge, so that triangles sharing an edge cover each centre on it exactly once. "Top" counts
  rows as the framebuffer stores them, from GL's window row 0, the lowest row of the picture: a
  top edge is horizontal with the triangle on the side of the higher rows (above it as the
  picture is seen); a left edge has the triangle on its right;
- the colour is the corners' colours weighted by the centre's barycentric coordinates (no
  perspective: w is 1), each channel made an 8-bit value by rounding to the nearest;
- triangles are drawn in order with additive blending (ONE, ONE) over black, so a pixel that two
  triangles both claimed would show their sum.

Positions are given in pixels of GL's window space (y up, origin at the lower left corner) as
multiples of 1/16, so that every edge test below is exact in doubles and in a rasteriser's
fixed-point subpixels. The table gives them in clip space (x / 16 - 1), where they are exact
floats too.

Each case in the table:
  case <name>
  v <x> <y> <red> <green> <blue> <alpha>      (three lines a triangle, clip space)
  rows
  <32 rows of 32 words 0xAARRGGBB, the top row first, as drawToBitmapData gives them>
"""
import os

import numpy as np

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))

# Each case: a name and its triangles, each three corners (x, y, (r, g, b)) in window pixels.
CASES = [
    ("one triangle, colours from its corners", [
        [(2.0, 3.0, (1.0, 0.0, 0.0)), (29.5, 7.25, (0.0, 1.0, 0.0)), (11.125, 30.0, (0.0, 0.0, 1.0))],
    ]),
    # Four triangles around the middle pixel centre; every edge runs through pixel centres:
    # horizontal, vertical and diagonal ones, each shared by two triangles.
    ("a fan whose edges run through pixel centres", [
        [(16.5, 16.5, (0.9, 0.2, 0.1)), (28.5, 16.5, (0.9, 0.2, 0.1)), (16.5, 28.5, (0.9, 0.2, 0.1))],
        [(16.5, 16.5, (0.1, 0.8, 0.2)), (16.5, 28.5, (0.1, 0.8, 0.2)), (4.5, 16.5, (0.1, 0.8, 0.2))],
        [(16.5, 16.5, (0.2, 0.3, 0.9)), (4.5, 16.5, (0.2, 0.3, 0.9)), (16.5, 4.5, (0.2, 0.3, 0.9))],
        [(16.5, 16.5, (0.7, 0.7, 0.3)), (16.5, 4.5, (0.7, 0.7, 0.3)), (28.5, 16.5, (0.7, 0.7, 0.3))],
        [(4.5, 4.5, (0.5, 0.1, 0.6)), (12.5, 4.5, (0.5, 0.1, 0.6)), (4.5, 12.5, (0.5, 0.1, 0.6))],
        [(12.5, 4.5, (0.1, 0.5, 0.6)), (12.5, 12.5, (0.1, 0.5, 0.6)), (4.5, 12.5, (0.1, 0.5, 0.6))],
    ]),
    # A quad cut along a diagonal of slope 1/3 that passes through pixel centres, with colours
    # interpolated across both halves.
    ("a quad of two triangles with a shallow shared diagonal", [
        [(1.5, 2.5, (1.0, 0.5, 0.0)), (31.5, 12.5, (0.0, 0.5, 1.0)), (1.5, 30.5, (0.5, 1.0, 0.5))],
        [(1.5, 2.5, (1.0, 0.5, 0.0)), (31.5, 2.5, (0.2, 0.2, 0.2)), (31.5, 12.5, (0.0, 0.5, 1.0))],
    ]),
    # Slivers narrower than a pixel, wound both ways: only the centres inside them count.
    ("slivers wound both ways", [
        [(3.0625, 1.0, (1.0, 1.0, 0.0)), (3.9375, 1.0, (1.0, 1.0, 0.0)), (9.5, 31.0, (0.0, 1.0, 1.0))],
        [(20.0, 2.3125, (1.0, 0.0, 1.0)), (31.0, 3.0, (1.0, 0.0, 1.0)), (20.0, 2.75, (0.3, 0.6, 0.9))],
        [(14.25, 20.5, (0.6, 0.9, 0.3)), (30.75, 20.5, (0.6, 0.9, 0.3)), (30.75, 21.0, (0.9, 0.3, 0.6))],
    ]),
]


def owns_edge(ax, ay, bx, by, area_sign):
    """Whether a centre exactly on the edge from a to b belongs to the triangle: the edge is a
    top or a left one (see above). Taken counter-clockwise (area_sign > 0) in window space, the
    triangle lies left of each edge: a horizontal edge running towards larger x has it above, on
    the higher rows, and an edge running towards smaller y has it on its right."""
    dx, dy = (bx - ax) * area_sign, (by - ay) * area_sign
    return (dy == 0 and dx > 0) or dy < 0


def rasterise(triangles):
    ys, xs = np.mgrid[0:SIZE, 0:SIZE]
    cx, cy = xs + 0.5, ys + 0.5
    picture = np.zeros((SIZE, SIZE, 3), dtype=np.int64)
    for corners in triangles:
        (x0, y0, c0), (x1, y1, c1), (x2, y2, c2) = corners
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        assert area != 0
        sign = 1 if area > 0 else -1
        inside = np.ones((SIZE, SIZE), dtype=bool)
        weights = []
        for (ax, ay), (bx, by) in (((x1, y1), (x2, y2)), ((x2, y2), (x0, y0)), ((x0, y0), (x1, y1))):
            # Twice the area of the triangle the centre makes with the edge: exact in doubles.
            e = ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) * sign
            inside &= (e > 0) | ((e == 0) & owns_edge(ax, ay, bx, by, sign))
            weights.append(e * sign / area)
        colour = sum(w[..., None] * np.array(c) for w, c in zip(weights, (c0, c1, c2)))
        levels = np.floor(np.clip(colour, 0.0, 1.0) * 255 + 0.5).astype(np.int64)
        picture += np.where(inside[..., None], levels, 0)
    return np.minimum(picture, 255)


def words(picture):
    rows = []
    for y in reversed(range(SIZE)):  # the top row first
        r, g, b = picture[y, :, 0], picture[y, :, 1], picture[y, :, 2]
        rows.append(" ".join("%08X" % (0xFF000000 | int(r[x]) << 16 | int(g[x]) << 8 | int(b[x])) for x in range(SIZE)))
    return rows


def clip(value):
    return value / (SIZE / 2) - 1


def main():
    lines = ["# Made by make_raster_table.py: triangles and the pixels GL rasterisation gives them."]
    for name, triangles in CASES:
        lines.append("case " + name)
        for corners in triangles:
            for x, y, (r, g, b) in corners:
                lines.append("v %r %r %r %r %r 1.0" % (clip(x), clip(y), r, g, b))
        lines.append("rows")
        lines.extend(words(rasterise(triangles)))
    with open(os.path.join(HERE, "raster_table.txt"), "w") as table:
        table.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
