#!/usr/bin/env python3
"""Prints the rows of the curved text table in ComponentsTests.cpp, computed with Python's math.

Each row: letter count, radius, start and end angle, direction, then per letter its x, y (the
integer part toward zero of the circle's point), rotation and whether it is flipped.
"""
import math

LAYOUTS = [
    (4, 100, 0, 360, "up"),
    (4, 100, 0, 360, "down"),
    (3, 200, 90, 90, "up"),
    (5, 150, -60, 60, "up"),
    (2, 80, 30, 120, "down"),
    (3, 200, 0, 360, "sideways"),
    (1, 57.5, 10, 0, "up"),
]


def layout(count, radius, start, end, direction):
    step = (abs(start) + abs(end)) / count
    angle = start
    letters = []
    for _ in range(count):
        theta = step + angle
        flipped = direction == "down"
        if flipped:
            theta -= 180
        phi = (theta - 90) / 180 * math.pi
        letters.append((math.trunc(radius * math.cos(phi)), math.trunc(radius * math.sin(phi)), theta, flipped))
        angle += step
    return letters


def num(v):
    return repr(float(v)).rstrip("0").rstrip(".") if v != int(v) else str(int(v))


for count, radius, start, end, direction in LAYOUTS:
    letters = ", ".join(
        "{ %s, %s, %s, %s }" % (num(x), num(y), num(r), "true" if f else "false")
        for x, y, r, f in layout(count, radius, start, end, direction)
    )
    print('    { %d, %s, %s, %s, "%s", { %s } },' % (count, num(radius), num(start), num(end), direction, letters))
