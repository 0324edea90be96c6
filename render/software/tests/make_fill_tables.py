#!/usr/bin/env python3
"""Writes blend_table.txt and gradient_table.txt: expected results of the blend modes and
of gradient ramps and spreads, computed from the formulas with Python integers.

    /usr/bin/python3 make_fill_tables.py

blend_table.txt: one line per case, "mode  S(b g r a)  D(b g r a)  result(b g r a)", all
premultiplied. gradient_table.txt: "ramp <interp> <n> <ratio colour>... : 257 ARGB
entries", and "linear <spread> <a> <tx> : the ARGB of 64 pixels of row 0" for a linear
gradient drawn by makeDeviceToGradient(a, 0, 0, 1, tx, 0) on a 64 x 1 canvas.
"""
import math
import random


def div(v):
    return (v + (v >> 8) + 1) >> 8


def ovr(v):
    return (v + ((v + 255) >> 8) + 256) >> 8


def clamp(v):
    return max(0, min(255, v))


def rule_a(sa, da):
    return 255 if da == 255 else clamp(sa + div(da * (255 - sa)))


def channel(mode, sc, dc, sa, da):
    if mode == 3:
        return div((255 - sa) * dc + (255 - da + dc) * sc)
    if mode == 4:
        return div(255 * sc + (255 - sc) * dc)
    if mode == 5:
        return max(sc + div((255 - sa) * dc), dc + div((255 - da) * sc))
    if mode == 6:
        return min(sc + div((255 - sa) * dc), dc + div((255 - da) * sc))
    if mode == 7:
        return div(255 * (sc + dc) - 2 * min(sc * da, dc * sa))
    if mode == 8:
        return min(255, sc + dc)
    if mode == 9:
        return max(0, dc - sc)
    if mode == 10:
        return div(255 * (dc + sa) - 2 * sa * dc)
    if mode in (13, 14):
        screen = (da >> 1) < dc if mode == 13 else (sa >> 1) < sc
        if screen:
            return dc + sc - ovr((sa - sc) * da + (2 * sc - sa) * dc)
        return div((255 - sa) * dc + (2 * dc - da + 255) * sc)
    raise ValueError(mode)


def blend(mode, s, d):
    if mode in (0, 1, 2):
        inv = 256 - s[3]
        return [(s[i] + ((d[i] * inv) >> 8)) & 0xFF for i in range(4)]
    if mode == 11:
        return [div(d[i] * s[3]) for i in range(4)]
    if mode == 12:
        return [div(d[i] * (255 - s[3])) for i in range(4)]
    out = [clamp(channel(mode, s[i], d[i], s[3], d[3])) for i in range(3)]
    out.append(clamp(s[3] + d[3]) if mode in (8, 9) else rule_a(s[3], d[3]))
    return out


def pixels(rng):
    out = [[0, 0, 0, 0], [255, 255, 255, 255], [128, 128, 128, 255], [0, 0, 200, 255], [0, 0, 100, 255]]
    for alpha in (1, 64, 127, 128, 200, 254, 255):
        for _ in range(3):
            out.append([rng.randint(0, alpha) for _ in range(3)] + [alpha])
    return out


def srgb_decode(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def srgb_encode(c):
    return 12.92 * c if c <= 0.003130805 else 1.055 * c ** (1 / 2.4) - 0.055


def ramp(stops, interp):
    linear = (interp & 3) == 1
    chans = []
    for ratio, colour in stops:
        c = [colour >> 24, (colour >> 16) & 255, (colour >> 8) & 255, colour & 255]
        if linear:
            c = [c[0]] + [int(255 * srgb_decode(v / 255)) for v in c[1:]]
        chans.append((ratio, c))
    out = []
    for i in range(257):
        nxt = 0
        while nxt < len(chans) and chans[nxt][0] < i:
            nxt += 1
        if nxt == 0:
            v = list(chans[0][1])
        elif nxt == len(chans):
            v = list(chans[-1][1])
        else:
            (r0, c0), (r1, c1) = chans[nxt - 1], chans[nxt]
            v = [c0[k] if r1 == r0 else (c0[k] * (r1 - i) + c1[k] * (i - r0)) // (r1 - r0) for k in range(4)]
        if linear:
            v = [v[0]] + [int(255 * srgb_encode(x / 255)) for x in v[1:]]
        v = [clamp(x) for x in v]
        a = v[0]
        if a == 0:
            out.append(0)
            continue
        if a != 255:
            v = [a] + [((a + 1) * x) >> 8 for x in v[1:]]
        out.append(a << 24 | v[1] << 16 | v[2] << 8 | v[3])
    return out


def spread(index, mode):
    if mode == 4:
        if index & 0x100:
            index ^= 0xFF
        return index & 0xFF
    if mode == 8:
        return index & 0xFF
    return max(0, min(256, index))


def fix(v):
    v = v * 65536.0
    return int(max(-2147483648.0, min(2147483647.0, v)))


def linear_row(stops, spread_mode, a, tx):
    # makeDeviceToGradient(a, 0, 0, 1, tx, 0): inverse a' = 1/a, tx' = -tx/a, both x 256.
    ia = 1.0 / a
    fa = fix(ia)
    ftx = int(round(-tx / a * 256))
    table = ramp(stops, 0)
    row = []
    for x in range(64):
        u = ((fa * (x << 8)) >> 16) + ftx
        index = (u >> 15) + 128
        row.append(table[spread(index, spread_mode)])
    return row


STOP_SETS = [
    [(0, 0xFFFF0000), (255, 0xFF0000FF)],
    [(0, 0xFF000000), (255, 0xFFFFFFFF)],
    [(0, 0x80FF8040), (100, 0x00000000), (180, 0xFF10E0A0), (200, 0xC0202020)],
    [(40, 0xFF00FF00)],
]


def main():
    rng = random.Random(7)
    px = pixels(rng)
    with open("blend_table.txt", "w") as f:
        for mode in range(15):
            for s in px:
                for d in px[::3]:
                    r = blend(mode, s, d)
                    f.write(" ".join(str(v) for v in [mode] + s + d + r) + "\n")
    with open("gradient_table.txt", "w") as f:
        for stops in STOP_SETS:
            for interp in (0, 1):
                head = " ".join("%d %d" % (r, c) for r, c in stops)
                f.write("ramp %d %d %s : %s\n" % (interp, len(stops), head, " ".join(str(v) for v in ramp(stops, interp))))
        for spread_mode in (0, 4, 8):
            for a, tx in ((64 / 32768.0, 32.0), (16 / 32768.0, 20.0), (-24 / 32768.0, 30.5)):
                row = linear_row(STOP_SETS[2], spread_mode, a, tx)
                f.write("linear %d %r %r : %s\n" % (spread_mode, a, tx, " ".join(str(v) for v in row)))


if __name__ == "__main__":
    main()
