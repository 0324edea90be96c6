#!/usr/bin/env python3
"""Writes BlockTable.inc: 4x4 blocks of pixels 0xAARRGGBB and their DXT5 blocks (an alpha
block, then the DXT1 colour block) from this independent encoder of the same rules, in
Python's unbounded integers. Run from this folder."""
import random


def channels(p):
    return ((p >> 16) & 255, (p >> 8) & 255, p & 255)


def rgb565(c):
    return ((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def colour_block(pixels):
    cs = [channels(p) for p in pixels]
    hi = [max(c[i] for c in cs) for i in range(3)]
    lo = [min(c[i] for c in cs) for i in range(3)]
    split = 2  # blue
    if hi[1] - lo[1] > hi[2] - lo[2]:
        split = 1
    if hi[0] - lo[0] > hi[split] - lo[split]:
        split = 0
    rng = hi[split] - lo[split]
    if rng <= 2:
        first, second = hi, lo
    else:
        mid = (hi[split] + lo[split]) >> 1
        high = [c for c in cs if c[split] > mid]
        low = [c for c in cs if c[split] <= mid]
        if rng < 65:
            first = [min(c[i] for c in low) for i in range(3)]
            second = [max(c[i] for c in high) for i in range(3)]
        else:
            first = [sum(c[i] for c in low) // len(low) for i in range(3)]
            second = [sum(c[i] for c in high) // len(high) for i in range(3)]
    c1, c2 = rgb565(first), rgb565(second)
    if c1 == c2:
        return [c1 & 255, c1 >> 8, 0, 0, 0, 0, 0, 0]
    d = [second[i] - first[i] for i in range(3)]
    length = sum(x * x for x in d)
    scale = trunc_div(-402653184, length)
    index_of = [0, 2, 3, 1]
    indices = 0
    for n, c in enumerate(cs):
        dot = sum((first[i] - c[i]) * d[i] for i in range(3))
        position = min(max((dot * scale + 67108864) >> 27, 0), 3)
        indices |= index_of[position] << (2 * n)
    if c2 > c1:
        c1, c2 = c2, c1
        indices ^= 0x55555555
    return [c1 & 255, c1 >> 8, c2 & 255, c2 >> 8] + [(indices >> (8 * i)) & 255 for i in range(4)]


def alpha_block(pixels):
    alphas = [p >> 24 for p in pixels]
    hi, lo = max(alphas), min(alphas)
    if hi == lo:
        return [hi, lo, 0, 0, 0, 0, 0, 0]
    scale = 7340032 // (hi - lo)
    code_of = [1, 7, 6, 5, 4, 3, 2, 0]
    codes = 0
    for n, a in enumerate(alphas):
        codes |= code_of[((a - lo) * scale + 524288) >> 20] << (3 * n)
    return [hi, lo] + [(codes >> (8 * i)) & 255 for i in range(6)]


def pixel(r, g, b, a):
    return (a << 24) | (r << 16) | (g << 8) | b


def blocks():
    rnd = random.Random(169)
    for _ in range(8):  # anything
        yield [rnd.getrandbits(32) for _ in range(16)]
    for _ in range(6):  # a small range around a colour: extremes of the groups
        base = [rnd.randrange(40, 200) for _ in range(4)]
        spread = rnd.randrange(3, 64)
        yield [pixel(*[min(255, max(0, v + rnd.randrange(-spread // 2, spread // 2 + 1))) for v in base])
               for _ in range(16)]
    for _ in range(3):  # within 2 of one colour
        base = [rnd.randrange(2, 250) for _ in range(4)]
        yield [pixel(*[v + rnd.randrange(-1, 2) for v in base]) for _ in range(16)]
    for _ in range(4):  # one wide channel, noise in another
        yield [pixel(rnd.choice((0, 255)), rnd.randrange(100, 104), rnd.randrange(0, 256), 255)
               for _ in range(16)]


with open("BlockTable.inc", "w") as f:
    f.write("// Made by make_block_table.py: 16 pixels, then the 16 bytes of their DXT5 block.\n")
    for pixels in blocks():
        encoded = alpha_block(pixels) + colour_block(pixels)
        f.write("    { { %s },\n      { %s } },\n" % (", ".join("0x%08X" % p for p in pixels),
                                                   ", ".join("0x%02X" % b for b in encoded)))
