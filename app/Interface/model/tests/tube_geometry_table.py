#!/usr/bin/env python3
"""Prints the rows of the tube geometry table in LabToolsTests.cpp, computed with Python's math.

Each end row: vessel x, y, art x, y, art scale x, y, stopper shown, tube x, y, r, then the end's
x and y. Each rotation row: the two ends, the previous rotation and the rotation.
"""
import math

ENDS = [
    (300, 500, 0, 0, 1, 1, False, 300, 500, 1),
    (400, 500, 10, -5, 0.8, 0.8, False, 300, 450, 2),
    (200, 600, 0, 0, 0.5, 0.7, True, 100, 100, 1.5),
    (200, 600, 0, 0, 1, 2, False, 200, 600, 1),
    (200, 600, 0, 0, 1, 2, True, 200, 600, 1),
]

ROTATIONS = [
    ((0, 0), (100, -100), 7),
    ((0, 0), (100, 100), 7),
    ((0, 0), (-100, 100), 7),
    ((0, 0), (-100, -100), 7),
    ((10, 20), (13, -400), 7),
    ((0, 0), (100, 0), 30),
    ((0, 0), (0, 100), 30),
]


def end(x, y, ax, ay, sx, sy, stopper, tx, ty, r):
    ox = sx * 114 * r if stopper else 0
    oy = sy * 25 * r if stopper else 0
    return ox + (x - tx) + ax * r, oy + (y - ty) - sx * 230 * r + ay * r


def rotation(a, b, previous):
    dx, dy = b[0] - a[0], b[1] - a[1]
    if dx == 0 or dy == 0:
        return previous
    turn = math.atan(dx / dy) / math.pi * 180
    return -turn if dy < 0 else 180 - turn


for row in ENDS:
    ex, ey = end(*row)
    cells = [repr(v) if not isinstance(v, bool) else ("true" if v else "false") for v in row]
    print("{ %s, %r, %r }," % (", ".join(cells), ex, ey))
for a, b, previous in ROTATIONS:
    print("{ { %r, %r }, { %r, %r }, %r, %r }," % (a[0], a[1], b[0], b[1], previous, rotation(a, b, previous)))
