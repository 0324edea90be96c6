#!/usr/bin/env python3
"""Writes filter_bounds_table.txt: convolutions of a whole bitmap into a destination, each
output pixel computed by scipy.ndimage.correlate over the source extended past its edges
(edge pixels repeated, or the filter's colour), over the source grown by half the kernel.

    /usr/bin/python3 make_filter_bounds_table.py

Lines:

  source <w> <h> : <w*h hex words, opaque 0xAARRGGBB>
  convolution <mx> <my> <divisor> <clamp> <preserveAlpha> <colour> : <kernel> : <(w+2hx)*(h+2hy) hex words>

The kernels are of odd sizes, centred as scipy centres them, and sum to their divisor of 9, so no exact sum falls on a half and rounding cannot
differ between single and double precision.
"""
import numpy as np
from scipy import ndimage

RNG = np.random.default_rng(20261216)


def words(lanes):
    r, g, b, a = (lanes[..., i].astype(np.int64) for i in range(4))
    return ' '.join('%08x' % v for v in ((a << 24) | (r << 16) | (g << 8) | b).ravel())


def convolve(source, mx, my, kernel, divisor, clamp, colour):
    hx, hy = mx // 2, my // 2
    k = np.array(kernel, dtype=np.float64).reshape(my, mx)
    out = []
    for lane in range(4):
        plane = source[..., lane].astype(np.float64)
        if clamp:
            grown = np.pad(plane, ((hy, hy), (hx, hx)), mode='edge')
            result = ndimage.correlate(grown, k, mode='nearest')
        else:
            fill = (colour >> (16, 8, 0, 24)[lane]) & 255
            grown = np.pad(plane, ((hy, hy), (hx, hx)), mode='constant', constant_values=fill)
            result = ndimage.correlate(grown, k, mode='constant', cval=fill)
        # The filter adds the bias less 0.499 and rounds: an exact mean stays that value.
        out.append(np.clip(np.rint(result / divisor - 0.499), 0, 255))
    return np.dstack(out)


def main():
    w, h = 6, 5
    rgb = RNG.integers(0, 256, size=(h, w, 3))
    source = np.dstack([rgb, np.full((h, w), 255)])
    lines = ['source %d %d : %s' % (w, h, words(source))]
    cases = [
        (3, 3, [1, 1, 1, 1, 1, 1, 1, 1, 1], True, 0xFF000000),
        (3, 3, [0, 1, 0, 1, 5, 1, 0, 1, 0], False, 0xFF204060),
        (5, 1, [1, 2, 3, 2, 1], True, 0xFF000000),
        (1, 3, [2, 5, 2], False, 0xFFC08040),
    ]
    for mx, my, kernel, clamp, colour in cases:
        result = convolve(source, mx, my, kernel, 9, clamp, colour)
        lines.append('convolution %d %d 9 %d 1 %08x : %s : %s' % (
            mx, my, int(clamp), colour, ' '.join(str(v) for v in kernel), words(result)))
    with open('filter_bounds_table.txt', 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
