#!/usr/bin/env python3
"""Writes shadow_bounds_table.txt: the rectangles the shadow-family filters cover, worked out
independently from the rule (offset along the angle, blur reach by quality, two-sided for
bevels, clipped for inner effects, refused when an edge leaves 32 bits).

Each row: bevel inner blurX blurY quality angle distance scaleX scaleY multiplier
source(xmin xmax ymin ymax) clip(4) -> ok out(4)."""
import math
import struct
from pathlib import Path


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


REACH = [f32(v) for v in (0.0, 1.0, 2.1, 2.7, 3.1, 3.5, 3.8, 4.0, 4.2, 4.4, 4.6)]


def reach(quality):
    return REACH[quality] if quality <= 10 else float(quality // 2)


def lrint(x):
    # Python's round() takes half-way values to the even integer, as lrint does by default.
    return int(round(x))


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def bounds(bevel, inner, blur_x, blur_y, quality, angle, distance, sx, sy, m, source, clip):
    def e(b, s):
        return max((b - 1) * s + 1, 1.0)

    ex = lrint((e(blur_x, sx) * reach(quality) + 1) * 0.5) * m
    ey = lrint((e(blur_y, sy) * reach(quality) + 1) * 0.5) * m
    gx = sx * distance * math.sin(angle + 1.57079632)
    gy = sy * distance * math.cos(angle + 1.57079632)
    theta = math.atan2(gx, gy)
    length = math.sqrt(gx * gx + gy * gy)
    ox = (trunc_div(lrint(math.sin(theta) * length * 256 + 65536), 256) - 256) * m
    oy = (trunc_div(lrint(65536 - math.cos(theta) * length * 256), 256) - 256) * m
    x0, x1, y0, y1 = source
    if bevel:
        x0 -= ex + abs(ox)
        x1 += ex + abs(ox)
        y0 -= ey + abs(oy)
        y1 += ey + abs(oy)
    else:
        x0 += min(ox - ex, 0)
        x1 += max(ox + ex, 0)
        y0 += min(oy - ey, 0)
        y1 += max(oy + ey, 0)
    if any(v < -(2**31) or v > 2**31 - 1 for v in (x0, x1, y0, y1)):
        return False, (0, 0, 0, 0)
    if inner:
        x0, x1 = max(x0, clip[0]), min(x1, clip[1])
        y0, y1 = max(y0, clip[2]), min(y1, clip[3])
    return True, (x0, x1, y0, y1)


QUARTER = 0.785398163
CASES = [
    # bevel inner blurX blurY quality angle distance sx sy m source clip
    (0, 0, 4, 4, 1, QUARTER, 4, 1, 1, 1, (0, 100, 0, 100), (0, 100, 0, 100)),
    (0, 0, 4, 4, 0, QUARTER, 4, 1, 1, 1, (0, 100, 0, 100), (0, 100, 0, 100)),
    (0, 0, 4, 4, 1, math.pi, 10, 1, 1, 1, (0, 100, 0, 100), (0, 100, 0, 100)),
    (0, 0, 8, 2, 3, -math.pi / 2, 7.5, 1, 1, 1, (10, 50, 20, 40), (10, 50, 20, 40)),
    (0, 0, 4, 4, 2, 2.5, 30, 2, 0.5, 1, (0, 64, 0, 64), (0, 64, 0, 64)),
    (0, 0, 16, 16, 15, 0.3, 12, 1, 1, 3, (-20, 20, -20, 20), (-20, 20, -20, 20)),
    (0, 0, 255, 255, 15, 1.0, 0, 1, 1, 1, (0, 10, 0, 10), (0, 10, 0, 10)),
    (0, 0, 6, 6, 1, 0, 0, 1, 1, 1, (0, 100, 0, 100), (0, 100, 0, 100)),
    (0, 1, 6, 6, 1, 0, 0, 1, 1, 1, (0, 100, 0, 100), (0, 100, 0, 100)),
    (0, 1, 4, 4, 1, QUARTER, 40, 1, 1, 1, (-10, 90, -10, 90), (0, 80, 0, 80)),
    (1, 0, 4, 4, 1, QUARTER, 4, 1, 1, 1, (0, 100, 0, 100), (0, 100, 0, 100)),
    (1, 1, 4, 4, 1, QUARTER, 4, 1, 1, 1, (0, 100, 0, 100), (0, 100, 0, 100)),
    (1, 0, 10, 3, 2, 4.0, 25, 1.5, 1, 2, (5, 15, 5, 15), (5, 15, 5, 15)),
    (0, 0, 4, 4, 1, QUARTER, 4, 1, 1, 1, (0, 2147483645, 0, 100), (0, 2147483645, 0, 100)),
    (0, 0, 4, 4, 1, math.pi, 4, 1, 1, 1, (-2147483640, 0, 0, 100), (-2147483640, 0, 0, 100)),
    (1, 0, 4, 4, 1, QUARTER, 4, 1, 1, 600000000, (0, 100, 0, 100), (0, 100, 0, 100)),
]


def main():
    lines = [
        "# bevel inner blurX blurY quality angle distance scaleX scaleY multiplier"
        " source(4) clip(4) : ok out(4); from make_shadow_bounds_table.py"
    ]
    for c in CASES:
        bevel, inner, bx, by, q, angle, distance, sx, sy, m, source, clip = c
        ok, out = bounds(bevel, inner, bx, by, q, angle, distance, sx, sy, m, source, clip)
        head = [bevel, inner, bx, by, q, repr(float(angle)), repr(float(distance)), sx, sy, m, *source, *clip]
        lines.append(" ".join(str(v) for v in head) + " : " + " ".join(str(v) for v in (int(ok), *out)))
    Path(__file__).with_name("shadow_bounds_table.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
