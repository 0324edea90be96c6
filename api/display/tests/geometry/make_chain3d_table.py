#!/usr/bin/python3
"""Writes chain3d_table.inc: where points of a flat child of a 3D display object land on the
stage, computed with numpy in double precision.

The stage is 40 x 40. A sprite at (20, 20) has the 3D matrix translation . Ry . Rx (rotations
right-handed about each axis, angles in degrees, z in pixels); its flat child is moved by
(tx, ty) and scaled by s and draws a 24 x 24 square centred on its origin. The perspective is
the stage's default (field of view 55 degrees, centre (20, 20)) unless the row gives the
sprite's parent one; the focal length is half the stage width over tan(field of view / 2).
A point p of the child lands at centre + (q.xy - centre) . f / (f + q.z), q = S C p, with S
the sprite's matrix and C the child's.

Row: rotationX, rotationY, z, field of view (0: the stage's), centre x, centre y, tx, ty, s,
three points of the child and their images on the stage (x, y pairs), the square's four
corners on the stage (top left, top right, bottom right, bottom left).

    /usr/bin/python3 make_chain3d_table.py > chain3d_table.inc
"""
import math

import numpy as np

from make_node3d_table import rotation

POINTS = [(0.0, 0.0), (12.0, -12.0), (-7.5, 4.25)]
CORNERS = [(-12.0, -12.0), (12.0, -12.0), (12.0, 12.0), (-12.0, 12.0)]


def row(rx, ry, z, tx, ty, s, fov=0.0, cx=20.0, cy=20.0):
    sprite = rotation("y", ry) @ rotation("x", rx)
    sprite[0:3, 3] = (20, 20, z)
    child = np.diag([s, s, 1.0, 1.0])
    child[0:2, 3] = (tx, ty)
    m = sprite @ child
    focal = 20 / math.tan(math.radians(fov or 55) / 2)

    def project(x, y):
        q = m @ np.array([x, y, 0, 1.0])
        k = focal / (focal + q[2])
        return [cx + (q[0] - cx) * k, cy + (q[1] - cy) * k]

    points = [v for p in POINTS for v in p]
    images = [v for p in POINTS for v in project(*p)]
    corners = [v for p in CORNERS for v in project(*p)]
    numbers = lambda values: ", ".join(repr(float(v)) for v in values)
    print("{ %s, { %s }, { %s }, { %s } }," % (numbers([rx, ry, z, fov, cx, cy, tx, ty, s]), numbers(points),
        numbers(images), numbers(corners)))


print("// Written by make_chain3d_table.py with numpy; do not edit.")
row(0, 40, 0, 3.5, -2.25, 0.5)
row(-35, 0, 15, -4.0, 5.0, 0.75)
row(20, -50, -5, 2.0, 1.5, 0.6)
row(0, 60, 10, -3.0, 0.0, 0.5, 90, 14.0, 18.0)
