#!/usr/bin/env python3
"""Writes blur_table.txt: the box blur's pass parameters and its output over rows and small
pictures, computed here in plain integer arithmetic one channel at a time (the renderer
sums packed channel lanes), and checked against scipy's float convolution with the
fractional kernel: every opaque one-pass pixel lies within 1 of the true weighted mean.

    /usr/bin/python3 make_blur_table.py

Lines:

  pass <n> <blur> : <radius> <reach> <totalShift> <reciprocalInteger> <reciprocalFraction>
                    <reciprocal24> <initialWeight> <subShift> <endWeight> <complement>
                    <endShift> <complementShift> <middleCount>
  row <n> <blur> <scale> <quality> <kind> <seed> : <FNV-1a of the output words' bytes>
  rect <w> <h> <blurX> <blurY> <quality> <kind> <seed> : <w*h hex words>

Inputs come from the generator below (the test has the same one): kind "opaque" (alpha
255), "clear" (premultiplied colour under random alpha, some pixels of no alpha, some of
them with stray colour that a window of no alpha must not show). A row is blurred by
max((blur - 1) x scale + 1, 1); its output is the destination column of one row.
"""
import math
import os

import numpy as np
from scipy import ndimage

MASK32 = 0xFFFFFFFF


def computeBlurPass(n, blur):
    b = min(blur, 254.0)
    b = min(b, n * 0.5)
    if not b > 1.0:
        return None
    s = 6 if b < 2 else 5 if b < 4 else 4 if b < 8 else 3 if b < 16 else 2 if b < 32 else 1 if b < 64 else 0
    sub = 1 << s
    h = b * 0.5 - 0.5
    whole = int(h)
    f = int(h * sub - whole * sub)
    total = sub + whole * sub * 2 + f * 2
    q = 65536.0 / total

    def log2(v):
        return v.bit_length() - 1 if v >= 2 and v & (v - 1) == 0 else 0

    p = dict(radius=whole + 1, reach=2 * (whole + 1), totalShift=log2(total), reciprocalInteger=int(q),
             reciprocalFraction=int((q - math.floor(q)) * 65536 + 1.0), reciprocal24=int(16777216.0 / total) + 1,
             initialWeight=sub * (2 * whole + 2), subShift=s, endWeight=f, complement=sub - f, endShift=log2(f),
             complementShift=log2(sub - f), middleCount=n - 2 * (whole + 1), sub=sub, total=total)
    if p['totalShift'] and p['endShift'] != p['complementShift']:
        p['totalShift'] = 0
    return p


PASS_FIELDS = ['radius', 'reach', 'totalShift', 'reciprocalInteger', 'reciprocalFraction', 'reciprocal24',
               'initialWeight', 'subShift', 'endWeight', 'complement', 'endShift', 'complementShift', 'middleCount']


def window_sums(values, p):
    """The weighted window sum at every position of one channel's row, end values repeated."""
    n = len(values)
    r, f, sub = p['radius'], p['endWeight'], p['sub']
    out = []
    for i in range(n):
        total = 0
        for k in range(-r, r + 1):
            v = values[min(max(i + k, 0), n - 1)]
            total += v * (f if abs(k) == r else sub)
        out.append(total)
    return out


def mean(total, p):
    if p['totalShift']:
        return total >> p['totalShift']
    return ((total * p['reciprocal24']) & MASK32) >> 24


def blur_row(pixels, blur, quality):
    """One row of 0xAARRGGBB words through quality passes."""
    p = computeBlurPass(len(pixels), blur)
    if p is None:
        return list(pixels)
    if quality < 1:
        return None
    row = list(pixels)
    for _ in range(quality):
        lanes = [window_sums([(w >> shift) & 0xFF for w in row], p) for shift in (0, 8, 16, 24)]
        out = []
        for i in range(len(row)):
            if lanes[3][i] == 0:
                out.append(0)
                continue
            out.append(sum(mean(lanes[c][i], p) << (8 * c) for c in range(4)))
        row = out
    return row


def blur_rect(pixels, width, height, blurX, blurY, quality):
    """Rows first, then columns, as the transposing passes do."""
    rows = [blur_row(pixels[y * width:(y + 1) * width], blurX, quality) for y in range(height)]
    columns = [blur_row([rows[y][x] for y in range(height)], blurY, quality) for x in range(width)]
    return [columns[x][y] for y in range(height) for x in range(width)]


class Generator:
    """A 32-bit linear congruential generator; each draw yields its top byte."""

    def __init__(self, seed):
        self.state = seed & MASK32

    def byte(self):
        self.state = (self.state * 1664525 + 1013904223) & MASK32
        return self.state >> 24


def pixels_of(kind, count, seed):
    g = Generator(seed)
    out = []
    for _ in range(count):
        if kind == 'opaque':
            out.append(0xFF000000 | g.byte() << 16 | g.byte() << 8 | g.byte())
            continue
        pick = g.byte()
        if pick < 64:
            out.append(0)
        elif pick < 80:
            out.append(g.byte() << 16 | g.byte() << 8 | g.byte())
        else:
            alpha = g.byte()
            out.append(alpha << 24 | (g.byte() % (alpha + 1)) << 16 | (g.byte() % (alpha + 1)) << 8
                       | (g.byte() % (alpha + 1)))
    return out


def fnv(words):
    h = 0x811C9DC5
    for w in words:
        for shift in (0, 8, 16, 24):
            h = ((h ^ ((w >> shift) & 0xFF)) * 0x01000193) & MASK32
    return h


def effective(blur, scale):
    return max((blur - 1) * scale + 1, 1.0)


def check_against_float(pixels, blur):
    """One opaque pass against the true weighted mean with the fractional kernel."""
    p = computeBlurPass(len(pixels), blur)
    if p is None:
        return
    ours = blur_row(pixels, blur, 1)
    kernel = np.array([p['endWeight']] + [p['sub']] * (2 * p['radius'] - 1) + [p['endWeight']], float) / p['total']
    for shift in (0, 8, 16):
        channel = np.array([(w >> shift) & 0xFF for w in pixels], float)
        exact = ndimage.convolve1d(channel, kernel, mode='nearest')
        got = np.array([(w >> shift) & 0xFF for w in ours], float)
        assert np.all(np.abs(got - exact) <= 1.0), (blur, len(pixels))


def main():
    lines = []
    for n, blur in [(100, 2.0), (100, 4.0), (100, 255.0), (1000, 255.0), (2, 255.0), (3, 1.5), (100, 1.5),
                    (100, 2.25), (100, 3.7), (100, 7.99), (100, 16.5), (1000, 100.0), (1000, 63.9), (100, 1.0)]:
        p = computeBlurPass(n, blur)
        fields = ' '.join(str(p[k]) for k in PASS_FIELDS) if p else 'none'
        lines.append(f'pass {n} {blur} : {fields}')
    seed = 1
    for blur in [1.0, 1.5, 2.0, 2.25, 3.7, 4.0, 7.99, 16.5, 100.0, 255.0]:
        for n in [2, 3, 100, 1000]:
            for quality in [1, 2, 3]:
                for kind in ['opaque', 'clear']:
                    seed += 1
                    pixels = pixels_of(kind, n, seed)
                    out = blur_row(pixels, effective(blur, 1.0), quality)
                    lines.append(f'row {n} {blur} 1 {quality} {kind} {seed} : {fnv(out):08x}')
                    if quality == 1 and kind == 'opaque':
                        check_against_float(pixels, blur)
    for blur, scale in [(3.0, 0.7), (5.5, 1.3), (2.0, 2.5), (9.0, 0.33)]:
        seed += 1
        pixels = pixels_of('clear', 100, seed)
        out = blur_row(pixels, effective(blur, scale), 2)
        lines.append(f'row 100 {blur} {scale} 2 clear {seed} : {fnv(out):08x}')
    for width, height, blurX, blurY, quality, kind in [(13, 9, 2.0, 5.5, 1, 'clear'), (11, 7, 3.7, 1.0, 2, 'opaque'),
                                                       (6, 10, 16.0, 2.25, 3, 'clear')]:
        seed += 1
        pixels = pixels_of(kind, width * height, seed)
        out = blur_rect(pixels, width, height, blurX, blurY, quality)
        words = ' '.join(f'{w:08x}' for w in out)
        lines.append(f'rect {width} {height} {blurX} {blurY} {quality} {kind} {seed} : {words}')
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'blur_table.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
