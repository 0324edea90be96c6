#!/usr/bin/env python3
"""Writes operation_tables.inc: what the pixel maps and generators of bitmap data must leave
in their bitmaps. threshold, merge, paletteMap, compare, histogram and getColorBoundsRect are
computed with numpy over whole arrays; floodFill is a breadth-first fill of the 4-connected
region; noise, perlinNoise and pixelDissolve are Python ports of their generators.

    /usr/bin/python3 make_operation_tables.py > operation_tables.inc

Every table is the destination read back through getPixel32 (straight colours), row by row.
The fixtures here must match the ones BitmapDataOperationTests.cpp builds.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pixel_tables import premultiply, scale_pixel_by_alpha, unpremultiply  # noqa: E402


def source_colour(x, y):
    # Straight colours with every kind of alpha (as in make_pixel_tables.py).
    return ((x * 67 + y * 29) % 256) << 24 | (x * 50 % 256) << 16 | (y * 70 % 256) << 8 | ((x + y) * 40 % 256)


class Bitmap:
    """Stored pixels: premultiplied when transparent, alpha 0xFF when opaque."""

    def __init__(self, w, h, transparent, fill):
        self.w, self.h, self.transparent = w, h, transparent
        self.px = np.full((h, w), self.store(fill), dtype=np.uint64)

    def store(self, c):
        return premultiply(c) if self.transparent else (c | 0xFF000000)

    def straight(self, p):
        p = int(p)
        return unpremultiply(p) if self.transparent else (p | 0xFF000000)

    def dump(self):
        return [self.straight(p) for p in self.px.flatten()]


def source_bitmap():
    b = Bitmap(6, 5, True, 0)
    for y in range(5):
        for x in range(6):
            b.px[y, x] = premultiply(source_colour(x, y))
    return b


def clip_transfer(src, dst, rect, point):
    """The copy clipping: rect clipped to the source, moved, clipped to the destination."""
    x, y, w, h = rect
    sx0, sy0, sx1, sy1 = max(x, 0), max(y, 0), min(x + w, src.w), min(y + h, src.h)
    dx0, dy0 = point[0] + sx0 - x, point[1] + sy0 - y
    dx1, dy1 = dx0 + sx1 - sx0, dy0 + sy1 - sy0
    cx0, cy0, cx1, cy1 = max(dx0, 0), max(dy0, 0), min(dx1, dst.w), min(dy1, dst.h)
    sx0 += cx0 - dx0
    sy0 += cy0 - dy0
    return (sx0, sy0), (cx0, cy0), (cx1 - cx0, cy1 - cy0)


def threshold_case(op, threshold, colour, mask, copy, dest_transparent):
    src = source_bitmap()
    dst = Bitmap(6, 5, dest_transparent, 0x80336699)
    (sx, sy), (dx, dy), (w, h) = clip_transfer(src, dst, (1, 0, 4, 4), (3, 2))
    area = src.px[sy:sy + h, sx:sx + w]
    value = area & mask
    target = threshold & mask
    passed = {"<": value < target, ">": value > target, "==": value == target, "!=": value != target,
              "<=": value <= target, ">=": value >= target}[op]
    out = dst.px[dy:dy + h, dx:dx + w]
    if copy:
        out[:] = area
    out[passed] = premultiply(colour)
    return int(passed.sum()), dst.dump()


def channels(p):
    return [(p >> s) & 0xFF for s in (16, 8, 0, 24)]


def merge_case(multipliers, dest_transparent):
    src = source_bitmap()
    dst = Bitmap(6, 5, dest_transparent, 0x80336699)
    (sx, sy), (dx, dy), (w, h) = clip_transfer(src, dst, (0, 1, 5, 9), (2, -1))
    s = np.vectorize(src.straight, otypes=[np.uint64])(src.px[sy:sy + h, sx:sx + w])
    d = np.vectorize(dst.straight, otypes=[np.uint64])(dst.px[dy:dy + h, dx:dx + w])
    m = np.array(multipliers, dtype=np.uint64)
    shifts = np.array([16, 8, 0, 24], dtype=np.uint64)
    sc = (s[..., None] >> shifts) & 0xFF
    dc = (d[..., None] >> shifts) & 0xFF
    mixed = (((sc * m + dc * ((256 - m) & 0xFFFFFFFF)) & 0xFFFFFFFF) >> 8) & 0xFF
    colour = 0xFF000000 | mixed[..., 0] << 16 | mixed[..., 1] << 8 | mixed[..., 2]
    for j in range(h):
        for i in range(w):
            c = int(colour[j, i])
            dst.px[dy + j, dx + i] = scale_pixel_by_alpha(c, int(mixed[j, i, 3])) if dest_transparent else c
    return dst.dump()


def palette_tables():
    red = [((255 - i) << 16) for i in range(256)]
    green = [(i << 8) | (i % 7) for i in range(100)]
    alpha = [((i // 2) << 24) | 0x000101 for i in range(256)]
    return red, green, None, alpha


def palette_case(dest_transparent):
    src = source_bitmap()
    dst = Bitmap(6, 5, dest_transparent, 0xFF102030)
    tables = []
    for t in palette_tables():
        if t is None:
            tables.append(None)
            continue
        full = np.zeros(256, dtype=np.uint64)
        full[:min(len(t), 256)] = np.array(t[:256], dtype=np.uint64) & 0xFFFFFFFF
        tables.append(full)
    (sx, sy), (dx, dy), (w, h) = clip_transfer(src, dst, (-1, 1, 5, 3), (2, 0))
    s = np.vectorize(src.straight, otypes=[np.uint64])(src.px[sy:sy + h, sx:sx + w])
    total = np.zeros_like(s)
    for table, shift in zip(tables, (16, 8, 0, 24)):
        part = (s >> shift) & 0xFF
        total += table[part] if table is not None else (part << shift)
    total &= 0xFFFFFFFF
    for j in range(h):
        for i in range(w):
            t = int(total[j, i])
            dst.px[dy + j, dx + i] = scale_pixel_by_alpha(t | 0xFF000000, t >> 24) if dest_transparent else t | 0xFF000000
    return dst.dump()


def compare_case():
    a = source_bitmap()
    b = source_bitmap()
    b.px[1, 2] = premultiply(0x11223344)
    b.px[3, 4] = premultiply((source_colour(4, 3) & 0x00FFFFFF) | 0x10000000)
    sa = np.vectorize(a.straight, otypes=[np.uint64])(a.px)
    sb = np.vectorize(b.straight, otypes=[np.uint64])(b.px)
    out = []
    for t, u, pt, pu in zip(sa.flatten(), sb.flatten(), a.px.flatten(), b.px.flatten()):
        t, u = int(t), int(u)
        if pt == pu:
            out.append(0)
        elif (t ^ u) & 0xFFFFFF:
            out.append(0xFF000000 | sum((((t >> s) & 0xFF) - ((u >> s) & 0xFF)) % 256 << s for s in (0, 8, 16)))
        else:
            out.append(((t >> 24) - (u >> 24)) % 256 << 24 | 0xFFFFFF)
    # The difference bitmap is transparent: what it reads back.
    return [unpremultiply(premultiply(c)) for c in out]


def histogram_case():
    src = source_bitmap()
    s = np.vectorize(src.straight, otypes=[np.uint64])(src.px[1:4, 0:5])
    return [np.bincount(((s >> shift) & 0xFF).flatten().astype(np.int64), minlength=256).tolist()
            for shift in (16, 8, 0, 24)]


def colour_bounds_case(mask, colour, find):
    src = source_bitmap()
    colour = premultiply(colour)
    # Both sides under the mask: the colour's bits outside it do not count.
    hits = ((src.px & mask) == (colour & mask)) == find
    ys, xs = np.nonzero(hits)
    if len(xs) == 0:
        return [0, 0, 0, 0]
    return [int(xs.min()), int(ys.min()), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1)]


def flood_case():
    b = Bitmap(7, 6, False, 0xFF000000)
    wall = [(3, 0), (3, 1), (3, 2), (1, 3), (2, 3), (3, 3), (5, 4), (5, 5), (6, 4)]
    for x, y in wall:
        b.px[y, x] = 0xFFFFFFFF
    old = int(b.px[1, 1])
    new = 0xFF00FF00
    seen = {(1, 1)}
    queue = [(1, 1)]
    while queue:
        x, y = queue.pop()
        b.px[y, x] = new
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < b.w and 0 <= ny < b.h and (nx, ny) not in seen and int(b.px[ny, nx]) == old:
                seen.add((nx, ny))
                queue.append((nx, ny))
    return b.dump()


def next_random(s):
    s = 16807 * (s % 127773) - 2836 * (s // 127773)
    return s + 2147483647 if s < 1 else s


def noise_case(transparent, seed, low, high, chans, grey):
    b = Bitmap(5, 4, transparent, 0)
    state = 1 if seed == 0 else seed & 0xFFFFFFFF
    state = min(state, 2147483646)
    rng = high - low + 1
    red = green = blue = 0
    alpha = 255
    for y in range(b.h):
        for x in range(b.w):
            if grey:
                state = next_random(state)
                red = green = blue = low + state % rng
            else:
                if chans & 1:
                    state = next_random(state)
                    red = low + state % rng
                if chans & 2:
                    state = next_random(state)
                    green = low + state % rng
                if chans & 4:
                    state = next_random(state)
                    blue = low + state % rng
            c = 0xFF000000 | red << 16 | green << 8 | blue
            if transparent:
                if chans & 8:
                    state = next_random(state)
                    alpha = low + state % rng
                c = scale_pixel_by_alpha(c, alpha)
            b.px[y, x] = c
    return b.dump()


def c_remainder(a, b):
    return int(math.fmod(a, b))


def stitched(f, size):
    if f == 0:
        return 0
    lo = math.floor(f * size) / size
    hi = math.ceil(f * size) / size
    return lo if lo != 0 and f / lo < hi / f else hi


def perlin_case(w, h, transparent, base_x, base_y, octaves, seed, stitch, fractal, chans, grey, offsets):
    b = Bitmap(w, h, transparent, 0)
    fx = 0 if base_x == 0 else 1 / abs(base_x)
    fy = 0 if base_y == 0 else 1 / abs(base_y)
    s = seed if seed > 0 else 1 - c_remainder(seed, 2147483646)
    s = min(s, 2147483646)
    perm = list(range(514))
    grads = [[[0.0, 0.0] for _ in range(514)] for _ in range(4)]
    for t in range(4):
        for i in range(256):
            perm[i] = i
            for k in range(2):
                s = next_random(s)
                grads[t][i][k] = ((s % 512) - 256) / 256
            length = math.sqrt(grads[t][i][0] ** 2 + grads[t][i][1] ** 2)
            if length > 0:
                grads[t][i][0] /= length
                grads[t][i][1] /= length
    for i in range(255, 0, -1):
        s = next_random(s)
        j = s % 256
        perm[i], perm[j] = perm[j], perm[i]
    for i in range(258):
        perm[256 + i] = perm[i]
        for t in range(4):
            grads[t][256 + i] = list(grads[t][i])
    sw = sh = wx = wy = 0
    if stitch:
        fx, fy = stitched(fx, w), stitched(fy, h)
        sw = round_half_even(fx * w)
        wx = sw + 4096
        sh = round_half_even(fy * h)
        wy = sh + 4096
    colour_count = 1 if grey else bin(chans & 7).count("1")
    with_alpha = transparent and chans & 8
    computed = colour_count + (1 if with_alpha else 0)
    ox = [0.0] * (octaves + 1)
    oy = [0.0] * (octaves + 1)
    for i, point in enumerate(offsets[:octaves]):
        if point is not None:
            ox[i], oy[i] = point
    for y in range(h):
        for x in range(w):
            sums = [0.0] * 4
            amp, fxo, fyo = 255.0, fx, fy
            csw, csh, cwx, cwy = sw, sh, wx, wy
            for o in range(octaves):
                tx = fxo * (ox[o] + x) + 4096
                ty = fyo * (oy[o] + y) + 4096
                cx, cy = round_half_even(tx - 0.5), round_half_even(ty - 0.5)
                bx0, bx1, by0, by1 = cx, cx + 1, cy, cy + 1
                if stitch:
                    if bx0 >= cwx:
                        bx0 -= csw
                    if bx1 >= cwx:
                        bx1 -= csw
                    if by0 >= cwy:
                        by0 -= csh
                    if by1 >= cwy:
                        by1 -= csh
                bx0, bx1, by0, by1 = bx0 & 255, bx1 & 255, by0 & 255, by1 & 255
                rx0, ry0 = tx - cx, ty - cy
                rx1, ry1 = rx0 - 1, ry0 - 1
                sx = rx0 * rx0 * (3 - 2 * rx0)
                sy = ry0 * ry0 * (3 - 2 * ry0)
                i, j = perm[bx0], perm[bx1]
                c00, c10, c01, c11 = perm[i + by0], perm[j + by0], perm[i + by1], perm[j + by1]
                for k in range(computed):
                    g = grads[k]
                    u = rx0 * g[c00][0] + ry0 * g[c00][1]
                    v = rx1 * g[c10][0] + ry0 * g[c10][1]
                    a = u + sx * (v - u)
                    u = rx0 * g[c01][0] + ry1 * g[c01][1]
                    v = rx1 * g[c11][0] + ry1 * g[c11][1]
                    bb = u + sx * (v - u)
                    n = a + sy * (bb - a)
                    sums[k] += amp * (n if fractal else abs(n))
                fxo *= 2
                fyo *= 2
                amp /= 2
                if stitch:
                    csw *= 2
                    csh *= 2
                    cwx = 2 * cwx - 4096
                    cwy = 2 * cwy - 4096
            values = [(round_half_even(v + 255) >> 1) if fractal else round_half_even(v) for v in sums[:computed]]
            red = green = blue = 0
            alpha = 255
            k = 0
            if grey:
                red = green = blue = values[0]
                k = 1
            else:
                if chans & 1:
                    red = values[k]
                    k += 1
                if chans & 2:
                    green = values[k]
                    k += 1
                if chans & 4:
                    blue = values[k]
                    k += 1
            if with_alpha:
                alpha = values[k]
            alpha = min(max(alpha, 0), 255)
            red, green, blue = (min(max(c, 0), alpha) for c in (red, green, blue))
            b.px[y, x] = alpha << 24 | red << 16 | green << 8 | blue
    return b.dump()


def round_half_even(v):
    return int(round(v))


DISSOLVE_MASKS = [0, 0, 0x3, 0x6, 0xC, 0x14, 0x30, 0x60, 0xB8, 0x110, 0x240, 0x500, 0xCA0, 0x1B00, 0x3500,
                  0x6000, 0xB400, 0x12000, 0x20400, 0x72000, 0x90000, 0x140000, 0x300000, 0x420000, 0xD80000,
                  0x1200000, 0x3880000, 0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000]


def dissolve_case(self_copy, seed, count, fill):
    src = source_bitmap()
    dst = src if self_copy else Bitmap(6, 5, True, 0xFF204060)
    (sx, sy), (dx, dy), (w, h) = clip_transfer(src, dst, (0, 0, 5, 4), (1, 1) if not self_copy else (0, 0))
    fill = premultiply(fill)
    bx, by = (w - 1).bit_length(), (h - 1).bit_length()

    def transfer(px, py):
        if self_copy:
            src.px[sy + py, sx + px] = fill
        else:
            dst.px[dy + py, dx + px] = src.px[sy + py, sx + px]

    transfer(0, 0)
    mask = DISSOLVE_MASKS[bx + by]
    state = seed if seed else mask
    done = 0
    while done < count:
        px, py = state & ((1 << bx) - 1), state >> bx
        if px < w and py < h:
            transfer(px, py)
            done += 1
        state = (state >> 1) ^ (mask if state & 1 else 0)
    return state, dst.dump()


def row(values):
    return ", ".join(f"0x{v:08X}u" for v in values)


def main():
    print("// Written by make_operation_tables.py; do not edit.")
    print("struct ThresholdExpected { const char* operation; uint32_t threshold; uint32_t color; uint32_t mask;")
    print("    bool copySource; bool transparent; uint32_t count; uint32_t pixels[30]; };")
    print("static const ThresholdExpected kThresholdCases[] = {")
    for args in (("<", 0x80000000, 0x4000FF00, 0xFF000000, True, True),
                 (">=", 0x00640000, 0xFFFF0000, 0x00FF0000, False, False),
                 ("==", 0x00000000, 0xC0123456, 0x000000FF, True, False),
                 ("!=", 0x12345678, 0x00000000, 0x00000000, False, True),
                 ("<=", 0x5A000000, 0x80808080, 0xFFFFFFFF, False, True),
                 (">", 0xFF000000, 0xFF0000FF, 0xFF00FF00, True, True)):
        count, pixels = threshold_case(*args)
        op, t, c, m, copy, transparent = args
        print(f'    {{ "{op}", 0x{t:08X}u, 0x{c:08X}u, 0x{m:08X}u, {str(copy).lower()}, {str(transparent).lower()}, '
              f'{count}, {{ {row(pixels)} }} }},')
    print("};")
    print("struct MergeExpected { uint32_t multipliers[4]; bool transparent; uint32_t pixels[30]; };")
    print("static const MergeExpected kMergeCases[] = {")
    for mults, transparent in (((256, 128, 0, 64), True), ((256, 256, 256, 256), False), ((0, 0, 0, 0), True),
                               ((300, 17, 1000, 255), True)):
        print(f"    {{ {{ {', '.join(map(str, mults))} }}, {str(transparent).lower()}, "
              f"{{ {row(merge_case(mults, transparent))} }} }},")
    print("};")
    print(f"static const uint32_t kPaletteTransparent[] = {{ {row(palette_case(True))} }};")
    print(f"static const uint32_t kPaletteOpaque[] = {{ {row(palette_case(False))} }};")
    print(f"static const uint32_t kCompareDifference[] = {{ {row(compare_case())} }};")
    hist = histogram_case()
    print("static const uint16_t kHistogram[4][256] = {")
    for channel in hist:
        print("    { " + ", ".join(map(str, channel)) + " },")
    print("};")
    print("struct BoundsExpected { uint32_t mask; uint32_t color; bool findColor; int32_t rect[4]; };")
    print("static const BoundsExpected kColorBounds[] = {")
    for mask, colour, find in ((0xFF000000, 0xFF000000, True), (0x00FF0000, 0xFF640000, True),
                               (0xFFFFFFFF, 0x12345678, True), (0xFF000000, 0x00000000, False),
                               (0x000000FF, 0xFF000050, True)):
        r = colour_bounds_case(mask, colour, find)
        print(f"    {{ 0x{mask:08X}u, 0x{colour:08X}u, {str(find).lower()}, {{ {', '.join(map(str, r))} }} }},")
    print("};")
    print(f"static const uint32_t kFloodFilled[] = {{ {row(flood_case())} }};")
    print("struct NoiseExpected { bool transparent; int32_t seed; uint32_t low; uint32_t high; uint32_t channels;")
    print("    bool grayScale; uint32_t pixels[20]; };")
    print("static const NoiseExpected kNoiseCases[] = {")
    for args in ((True, 12345, 10, 200, 15, False), (False, 0, 0, 255, 7, True), (False, -5, 40, 40, 15, False),
                 (True, 99, 0, 255, 8, False), (False, 1, 0, 0, 7, False)):
        t, seed, low, high, chans, grey = args
        print(f"    {{ {str(t).lower()}, {seed}, {low}, {high}, {chans}, {str(grey).lower()}, "
              f"{{ {row(noise_case(*args))} }} }},")
    print("};")
    print("struct PerlinExpected { int32_t width; int32_t height; bool transparent; double baseX; double baseY;")
    print("    uint32_t octaves; int32_t seed; bool stitch; bool fractal; uint32_t channels; bool grayScale;")
    print("    bool offsets; uint32_t pixels[48]; };")
    print("static const PerlinExpected kPerlinCases[] = {")
    offsets = [(1.5, 2.0), None, (-3.0, 0.25)]
    for args in ((8, 6, True, 4.5, 3.0, 3, 7, True, True, 15, False, True),
                 (8, 6, False, 5.0, 2.5, 2, -20, False, False, 4, False, False),
                 (8, 6, True, 3.0, 7.0, 4, 0, True, False, 9, True, True),
                 (8, 6, False, 0.0, 4.0, 0, 3, False, True, 7, False, False)):
        w, h, t, bx, by, octv, seed, stitch, fractal, chans, grey, use_offsets = args
        pixels = perlin_case(w, h, t, bx, by, octv, seed, stitch, fractal, chans, grey,
                             offsets if use_offsets else [])
        print(f"    {{ {w}, {h}, {str(t).lower()}, {bx}, {by}, {octv}, {seed}, {str(stitch).lower()}, "
              f"{str(fractal).lower()}, {chans}, {str(grey).lower()}, {str(use_offsets).lower()}, "
              f"{{ {row(pixels)} }} }},")
    print("};")
    print("struct DissolveExpected { bool self; int32_t seed; int32_t count; uint32_t fill; uint32_t nextSeed;")
    print("    uint32_t pixels[30]; };")
    print("static const DissolveExpected kDissolveCases[] = {")
    for args in ((False, 3, 7, 0), (True, 0, 5, 0x80FF0000), (False, 11, 0, 0), (False, 5, 40, 0)):
        self_copy, seed, count, fill = args
        state, pixels = dissolve_case(*args)
        print(f"    {{ {str(self_copy).lower()}, {seed}, {count}, 0x{fill:08X}u, {state}u, {{ {row(pixels)} }} }},")
    print("};")


if __name__ == "__main__":
    main()
