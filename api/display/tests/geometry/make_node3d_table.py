#!/usr/bin/python3
"""Writes node3d_table.inc: where a display object's 3D properties put it on the stage,
computed with numpy in double precision.

A sprite at (20, 20) on a 40 x 40 stage draws a 24 x 24 square centred on its origin. Its
matrix is translation . Rz . Ry . Rx . scale (rotations right-handed about each axis, angles
in degrees, z in pixels). The perspective is the stage's default (field of view 55 degrees,
centre (20, 20)) unless the row gives its parent one (field of view, centre); the focal
length is half the stage width over tan(field of view / 2). A point p of the sprite lands at
centre + (q.xy - centre) . f / (f + q.z) with q = M p.

Row: rotationX, rotationY, z, field of view (0: the stage's), centre x, centre y, the
matrix (rawData, column-major), the four corners on the stage (top left, top right,
bottom right, bottom left) as x, y pairs.

    /usr/bin/python3 make_node3d_table.py > node3d_table.inc
"""
import math

import numpy as np


def rotation(axis, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    m = np.identity(4)
    i, j = {"x": (1, 2), "y": (2, 0), "z": (0, 1)}[axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
    return m


def row(rx, ry, z, fov=0.0, cx=20.0, cy=20.0):
    m = rotation("y", ry) @ rotation("x", rx)
    m[0:3, 3] = (20, 20, z)
    focal = 20 / math.tan(math.radians(fov or 55) / 2)
    corners = []
    for (x, y) in [(-12, -12), (12, -12), (12, 12), (-12, 12)]:
        q = m @ np.array([x, y, 0, 1.0])
        k = focal / (focal + q[2])
        corners += [cx + (q[0] - cx) * k, cy + (q[1] - cy) * k]
    values = ", ".join(repr(float(v)) for v in list(m.flatten(order="F")))
    print("{ %r, %r, %r, %r, %r, %r, { %s }, { %s } }," % (float(rx), float(ry), float(z), float(fov), cx, cy,
        values, ", ".join(repr(float(v)) for v in corners)))


if __name__ == "__main__":
    print("// Written by make_node3d_table.py with numpy; do not edit.")
    row(0, 40, 0)
    row(-35, 0, 15)
    row(20, -50, -5)
    row(0, 60, 10, 90, 14.0, 18.0)
