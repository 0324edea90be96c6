#!/usr/bin/env python3
"""Writes coverage_table.txt: shapes and the coverage the rasteriser must give them.

Each shape is rasterised here with numpy by point sampling: every sub-pixel cell of the
antialias grid is inside when the winding (non-zero) or crossing parity (even-odd) of the
crossings left of its centre says so, the crossings taken at the top of each sub-row and
rounded to the nearest column, as the scanline walk sees them. Curves are flattened into
256 chords. A pixel's expected alpha is covered cells x 255 >> (2 log2 factor), the value
an opaque white fill gives over a transparent canvas.

    /usr/bin/python3 make_coverage_table.py > coverage_table.txt

Coordinates are in sixteenths of a pixel; at factor f a coordinate v becomes (v * f) >> 4.
"""
import numpy as np

W, H = 16, 16
FACTORS = [1, 2, 4, 8, 16]


def px(v):
    return int(round(v * 16))


def polygon(points):
    return [("M", px(points[0][0]), px(points[0][1]))] + [("L", px(x), px(y)) for x, y in points[1:]]


def star(cx, cy, r):
    import math
    pts = []
    for i in range(5):
        a = -math.pi / 2 + i * 4 * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


CASES = [
    ("triangle", "nonzero", [polygon([(1.3, 1.1), (14.6, 4.2), (5.2, 14.7)])]),
    ("star_evenodd", "evenodd", [star(8, 8.3, 7.4)]),
    ("star_nonzero", "nonzero", [star(8, 8.3, 7.4)]),
    ("sliver", "nonzero", [polygon([(2.0, 1.0), (14.0, 13.5), (14.0625, 13.5)])]),
    ("flat_sliver", "nonzero", [polygon([(1.0, 7.5), (15.0, 7.5), (15.0, 7.5625), (1.0, 7.5625)])]),
    ("shared_left", "nonzero", [polygon([(2.0, 2.0), (14.0, 2.0), (2.0, 14.0)])]),
    ("shared_right", "nonzero", [polygon([(14.0, 2.0), (14.0, 14.0), (2.0, 14.0)])]),
    ("far_off", "nonzero", [polygon([(-1000000.0, -3.0), (9.5, 7.25), (-3.0, 900000.0)])]),
    ("zero_area", "nonzero", [polygon([(1.0, 1.0), (8.0, 8.0), (15.0, 15.0)])]),
    ("curved", "nonzero", [[("M", px(2), px(14)), ("Q", px(8), px(-6), px(14), px(14)), ("L", px(2), px(14))]]),
    ("ring_evenodd", "evenodd", [polygon([(1, 1), (15, 1), (15, 15), (1, 15)]),
                                 polygon([(4.5, 4.5), (11.5, 4.5), (11.5, 11.5), (4.5, 11.5)])]),
    ("ring_nonzero_same", "nonzero", [polygon([(1, 1), (15, 1), (15, 15), (1, 15)]),
                                      polygon([(4.5, 4.5), (11.5, 4.5), (11.5, 11.5), (4.5, 11.5)])]),
]


def segments(contours, f):
    """Line segments in sub-pixels: (x1, y1, x2, y2) with curves flattened."""
    out = []
    for contour in contours:
        start = None
        cur = None
        for seg in contour:
            if seg[0] == "M":
                cur = ((seg[1] * f) >> 4, (seg[2] * f) >> 4)
                start = cur
            elif seg[0] == "L":
                nxt = ((seg[1] * f) >> 4, (seg[2] * f) >> 4)
                out.append((cur[0], cur[1], nxt[0], nxt[1]))
                cur = nxt
            else:
                c = ((seg[1] * f) >> 4, (seg[2] * f) >> 4)
                nxt = ((seg[3] * f) >> 4, (seg[4] * f) >> 4)
                t = np.linspace(0.0, 1.0, 257)
                xs = (1 - t) ** 2 * cur[0] + 2 * t * (1 - t) * c[0] + t ** 2 * nxt[0]
                ys = (1 - t) ** 2 * cur[1] + 2 * t * (1 - t) * c[1] + t ** 2 * nxt[1]
                for i in range(256):
                    out.append((xs[i], ys[i], xs[i + 1], ys[i + 1]))
                cur = nxt
        if cur != start:
            out.append((cur[0], cur[1], start[0], start[1]))
    return out


def coverage(contours, rule, f):
    s = f.bit_length() - 1
    segs = np.array(segments(contours, f), dtype=np.float64)
    x1, y1, x2, y2 = segs.T
    direction = np.where(y2 > y1, 1, -1)
    top = np.minimum(y1, y2)
    bottom = np.maximum(y1, y2)
    cells = np.zeros((H * f, W * f), dtype=np.int64)
    centres = np.arange(W * f)
    for r in range(H * f):
        active = (top <= r) & (r < bottom) & (y1 != y2)
        if not active.any():
            continue
        ax1, ay1, ax2, ay2 = x1[active], y1[active], x2[active], y2[active]
        xr = ax1 + (r - ay1) * (ax2 - ax1) / (ay2 - ay1)
        columns = np.floor(xr + 0.5)
        left = columns[None, :] <= centres[:, None]
        if rule == "nonzero":
            winding = (left * direction[active][None, :]).sum(axis=1)
            cells[r] = winding != 0
        else:
            cells[r] = left.sum(axis=1) % 2
    counts = cells.reshape(H, f, W, f).sum(axis=(1, 3))
    return (counts * 255) >> (2 * s)


def main():
    for name, rule, contours in CASES:
        for f in FACTORS:
            print("case", name, rule, f, W, H)
            for contour in contours:
                print("contour", " ".join(" ".join(str(v) for v in seg) for seg in contour))
            alpha = coverage(contours, rule, f)
            print("expect", " ".join(str(int(v)) for v in alpha.flatten()))
    print("end")


if __name__ == "__main__":
    main()
