#!/usr/bin/env python3
"""Writes nested_hit_table.txt: where a 3D node inside a 3D node is hit, computed with numpy.

A 400 x 400 pixel canvas (centre 4000, 4000 twips, field of view 55 degrees, focal length in
twips). The parent, shape 1, is turned 50 degrees about the vertical axis and moved to
(4000, 4000) twips; its child, shape 3 (0..500 twips square), is moved 3000 twips towards the
eye in the parent's space. The child's square is projected through both matrices composed.

    parent <m0..m15>            the parent's 3D matrix (column-major, translation in twips)
    hit <x> <y>                 the child's centre on the stage: the child is hit
    miss <x> <y>                a little outside one of its corners: the child is not hit

    /usr/bin/python3 make_nested_hit_table.py > nested_hit_table.txt
"""
import math
import numpy as np

focal = 4000 / math.tan(math.radians(55) / 2)
centre = np.array([4000.0, 4000.0])
angle = math.radians(50)
parent = np.identity(4)
parent[0, 0], parent[0, 2], parent[2, 0], parent[2, 2] = math.cos(angle), math.sin(angle), -math.sin(angle), math.cos(angle)
parent[0:3, 3] = [4000, 4000, 0]
child = np.identity(4)
child[0:3, 3] = [0, 0, -3000]
full = parent @ child


def projected(u, v):
    p = full @ np.array([u, v, 0, 1.0])
    return centre + (p[:2] - centre) * (focal / (focal + p[2]))


print("parent " + " ".join("%.9g" % v for v in parent.T.flatten()))
middle = projected(250, 250)
print("hit %d %d" % tuple(np.round(middle)))
for (u, v) in [(0, 0), (500, 0), (500, 500), (0, 500)]:
    corner = projected(u, v)
    away = corner - middle
    outside = corner + away / np.linalg.norm(away) * 40
    print("miss %d %d" % tuple(np.round(outside)))
