#!/usr/bin/env python3
"""Writes projection_table.txt: what perspective drawing must give, computed with numpy.

texel lines: a 64 x 64 bitmap drawn by drawTriangles on two triangles whose corners carry
depths t = f / (f + z) of a square tilted away from the eye (focal length f = 120 pixels,
centre (40, 40)). For pixel centres well inside the quad, the texel that perspective-correct
sampling reaches: barycentric weights in screen space, u = sum(w u t) / sum(w t). Samples
within a quarter texel of a texel edge are left out (either neighbour is a fair answer).

    texel <px> <py> <u> <v>

square lines: an 80 x 80 pixel square (-40..40 around its origin) under a 3D matrix on a
200 x 200 stage with the default perspective (field of view 55 degrees, centre (100, 100)):
the matrix (16 values, column-major, translation in twips) and its four corners on the stage
in pixels (top left, top right, bottom right, bottom left).

    square <m0..m15> <x0> <y0> <x1> <y1> <x2> <y2> <x3> <y3>

nested lines: the same 80 x 80 square on a child node with a 3D matrix, inside a parent with
a 3D matrix, with or without a 2D node between them (a, b, c, d, tx, ty, translation in
twips; "-" for none), on the same stage: the three matrices compose (parent, then the node
between, then the child) and the square is projected once.

    nested <parent m0..m15> <between a b c d tx ty | -> <child m0..m15> <x0> <y0> ... <y3>

    /usr/bin/python3 make_projection_table.py > projection_table.txt
"""
import math
import numpy as np

SIZE = 64


def triangle_texels():
    f = 120.0
    centre = np.array([40.0, 40.0])
    # A square 56 pixels wide, turned 55 degrees about the vertical axis, 30 pixels deep.
    angle = math.radians(55)
    corners3 = []
    for (x, y) in [(-28, -28), (28, -28), (28, 28), (-28, 28)]:
        px = x * math.cos(angle) + 40
        pz = -x * math.sin(angle) + 30
        corners3.append((px, y + 40, pz))
    screen, depth = [], []
    for (x, y, z) in corners3:
        k = f / (f + z)
        screen.append(centre + (np.array([x, y]) - centre) * k)
        depth.append(k)
    uv = [(0, 0), (1, 0), (1, 1), (0, 1)]
    lines = []
    print("vertices " + " ".join("%.6f %.6f" % (p[0], p[1]) for p in screen))
    print("uvt " + " ".join("%.6f %.6f %.9f" % (uv[i][0], uv[i][1], depth[i]) for i in range(4)))
    for tri in [(0, 1, 2), (0, 2, 3)]:
        a, b, c = (screen[i] for i in tri)
        m = np.array([[b[0] - a[0], c[0] - a[0]], [b[1] - a[1], c[1] - a[1]]])
        inv = np.linalg.inv(m)
        for py in range(0, 80, 2):
            for px in range(0, 80, 2):
                p = np.array([px + 0.5, py + 0.5])
                l1, l2 = inv @ (p - a)
                w = np.array([1 - l1 - l2, l1, l2])
                # Well inside: at least 1.5 pixels from every side.
                if w.min() < 0:
                    continue
                inside = True
                for (s, e) in [(a, b), (b, c), (c, a)]:
                    d = e - s
                    dist = abs(d[0] * (p[1] - s[1]) - d[1] * (p[0] - s[0])) / np.hypot(*d)
                    inside = inside and dist > 1.5
                if not inside:
                    continue
                t = np.array([depth[i] for i in tri])
                us = np.array([uv[i][0] for i in tri]) * SIZE
                vs = np.array([uv[i][1] for i in tri]) * SIZE
                u = (w * us * t).sum() / (w * t).sum()
                v = (w * vs * t).sum() / (w * t).sum()
                if min(abs(u - round(u)), abs(v - round(v))) < 0.25:
                    continue
                lines.append("texel %d %d %d %d" % (px, py, math.floor(u), math.floor(v)))
    return lines


def rotation(axis, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    m = np.identity(4)
    i, j = {"x": (1, 2), "y": (2, 0), "z": (0, 1)}[axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
    return m


def squares():
    half_width = 100.0
    focal = half_width / math.tan(math.radians(55) / 2)
    centre = np.array([100.0, 100.0])
    cases = [
        (("y", 40), (100, 100, 0)),
        (("x", -35), (90, 110, 40)),
        (("y", -60), (110, 95, -20)),
        (("z", 30), (100, 100, 80)),
    ]
    lines = []
    for (axis, degrees), (tx, ty, tz) in cases:
        m = rotation(axis, degrees)
        m[0:3, 3] = [tx * 20, ty * 20, tz * 20]
        corners = []
        for (x, y) in [(-40, -40), (40, -40), (40, 40), (-40, 40)]:
            p = m @ np.array([x * 20, y * 20, 0, 1]) / 20
            k = focal / (focal + p[2])
            corners.append(centre + (p[:2] - centre) * k)
        values = " ".join("%.9g" % v for v in m.T.flatten())
        lines.append("square %s %s" % (values, " ".join("%.4f %.4f" % (c[0], c[1]) for c in corners)))
    return lines


def nested():
    half_width = 100.0
    focal = half_width / math.tan(math.radians(55) / 2)
    centre = np.array([100.0, 100.0])

    def placed(axis, degrees, tx, ty, tz):
        m = rotation(axis, degrees)
        m[0:3, 3] = [tx * 20, ty * 20, tz * 20]
        return m

    cases = [
        (placed("y", 35, 100, 100, 0), None, placed("x", -40, 10, 5, 30)),
        (placed("x", 25, 90, 105, 20), None, placed("y", -50, -10, 0, -15)),
        (placed("z", 20, 100, 95, 10), (0.5, 0, 0, 0.75, 200, -100), placed("y", 45, 0, 0, 40)),
    ]
    lines = []
    for parent, between, child in cases:
        middle = np.identity(4)
        if between:
            a, b, c, d, tx, ty = between
            middle[0:2, 0:2] = [[a, c], [b, d]]
            middle[0:2, 3] = [tx, ty]
        full = parent @ middle @ child
        corners = []
        for (x, y) in [(-40, -40), (40, -40), (40, 40), (-40, 40)]:
            p = full @ np.array([x * 20, y * 20, 0, 1]) / 20
            k = focal / (focal + p[2])
            corners.append(centre + (p[:2] - centre) * k)
        between_text = " ".join("%.9g" % v for v in between) if between else "-"
        lines.append("nested %s %s %s %s" % (" ".join("%.9g" % v for v in parent.T.flatten()), between_text,
                                            " ".join("%.9g" % v for v in child.T.flatten()),
                                            " ".join("%.4f %.4f" % (c[0], c[1]) for c in corners)))
    return lines


for line in triangle_texels() + squares() + nested():
    print(line)
