#!/usr/bin/env python3
"""Writes filter_table.txt: convolution and displacement map filters over small pictures,
computed with numpy, and convolutions of an opaque picture computed by ImageMagick.

    /usr/bin/python3 make_filter_tables.py

Pictures are premultiplied 0xAARRGGBB words, row by row. Lines:

  picture <name> <w> <h> : <w*h hex words>
  convolution <picture> <mx> <my> <divisor> <bias> <preserveAlpha> <clamp> <colour> : <kernel> : <words>
  displacement <picture> <map> <px> <py> <cx> <cy> <sx> <sy> <mode> <colour> : <words>
  magick <picture> <mx> <my> : <kernel> : <words>

The convolution and displacement results follow the filters' rules (below); the magick
lines are ImageMagick's own -morphology Convolve with edge pixels repeated (odd kernels only: ImageMagick centres even ones elsewhere), given the kernel
turned half a turn (ImageMagick mirrors it, the filter does not).
"""
import subprocess

import numpy as np

RNG = np.random.default_rng(20261213)


def picture(width, height, opaque):
    """Straight colours with alpha, then premultiplied as the renderer keeps them."""
    rgb = RNG.integers(0, 256, size=(height, width, 3))
    alpha = np.full((height, width), 255) if opaque else RNG.choice([0, 64, 128, 200, 255], size=(height, width))
    pre = (rgb * alpha[..., None] + 127) // 255
    return np.dstack([pre, alpha]).astype(np.int64)  # r, g, b, a lanes


def words(p):
    r, g, b, a = (p[..., i] for i in range(4))
    return ' '.join('%08x' % v for v in ((a << 24) | (r << 16) | (g << 8) | b).ravel())


def straight(p):
    """Premultiplied lanes to straight floats: round(c * 255 / a), 0 where a is 0."""
    a = p[..., 3]
    out = np.zeros(p.shape, dtype=np.float64)
    safe = np.maximum(a, 1)
    for i in range(3):
        out[..., i] = np.where(a > 0, np.minimum(255, (p[..., i] * 255 + a // 2) // safe), 0)
    out[..., 3] = a
    return out


def premultiply(rgb, alpha):
    return np.dstack([(rgb * alpha[..., None] + 127) // 255, alpha]).astype(np.int64)


def premultiplied_colour(argb):
    a = argb >> 24
    rgb = np.array([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255])
    return np.array(list((rgb * a + 127) // 255) + [a], dtype=np.float64)


def colour_lanes(argb):
    a = argb >> 24
    rgb = np.array([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255])
    pre = (rgb * a + 127) // 255
    return straight(np.array([[list(pre) + [a]]]))[0, 0]


def convolve(p, mx, my, kernel, divisor, bias, preserve, clamp, colour):
    """Sums of the straight channels (un-premultiplied by the reciprocals floor(65280 / a)) in
    single precision, tap by tap; each channel is rint(bias - 0.499 + sum / divisor), clamped.
    Beyond the edges the edge pixels repeat (clamp) or the straight colour counts. The alpha is
    the centre pixel's with preserveAlpha; a pixel below full alpha is premultiplied again."""
    h, w = p.shape[:2]
    f32 = np.float32
    inv = f32(1.0) / f32(divisor) if divisor != 0 else f32(1.0)
    b = f32(bias) - f32(0.499)
    straight = np.zeros((h, w, 4), dtype=np.int64)
    for y in range(h):
        for x in range(w):
            word = unpremultiply(int((p[y, x, 3] << 24) | (p[y, x, 0] << 16) | (p[y, x, 1] << 8) | p[y, x, 2]))
            straight[y, x] = [(word >> 16) & 255, (word >> 8) & 255, word & 255, word >> 24]
    fill = [(colour >> 16) & 255, (colour >> 8) & 255, colour & 255, colour >> 24]
    left, top = mx // 2, my // 2

    def lane(x, y):
        if clamp:
            return straight[min(max(y, 0), h - 1), min(max(x, 0), w - 1)]
        return straight[y, x] if 0 <= x < w and 0 <= y < h else fill

    out = np.zeros((h, w, 4), dtype=np.int64)
    for y in range(h):
        for x in range(w):
            sums = [f32(0)] * 4
            for row in range(my):
                for column in range(mx):
                    c = f32(kernel[row * mx + column])
                    if c == 0:
                        continue
                    value = lane(x - left + column, y - top + row)
                    sums = [s + c * f32(value[i]) for i, s in enumerate(sums)]
            channels = [int(min(max(np.rint(b + inv * s), 0), 255)) for s in sums]
            alpha = int(lane(x, y)[3]) if preserve else channels[3]
            opaque = 0xFF000000 | (channels[0] << 16) | (channels[1] << 8) | channels[2]
            word = opaque if alpha == 255 else scale_by_alpha(opaque, alpha)
            out[y, x] = [(word >> 16) & 255, (word >> 8) & 255, word & 255, word >> 24]
    return out


def unpremultiply(word):
    """A premultiplied 0xAARRGGBB word with straight colour, by the reciprocals floor(65280 / a)."""
    a = word >> 24
    if word == 0 or a == 255:
        return word
    reciprocal = 65280 // a if a else 0
    out = word & 0xFF000000
    for shift in (0, 8, 16):
        out |= min((reciprocal * ((word >> shift) & 255) + 127) >> 8, 255) << shift
    return out


def scale_by_alpha(word, alpha):
    out = 0
    for shift in (0, 8, 16, 24):
        t = ((word >> shift) & 255) * alpha
        out |= ((t + ((t + 127) >> 8) + 128) >> 8) << shift
    return out


SHIFTS = {1: 16, 2: 8, 4: 0, 8: 24}


def displaced_pixel(source, map_word, x, y, cx, cy, kx, ky, mode, fill):
    """The pixel at (x, y) of source (rows of words, its whole clip) moved by a map pixel (straight
    colour): the whole part of each move (floored) picks the source pixel, the fraction mixes it
    with its right, lower and lower-right neighbours (weights in 1/256, each product shifted
    down). Past the source the mode wraps (0), clamps (1 and 2; 2 first keeps an axis that
    leaves it unmoved) or takes fill (3)."""
    h, w = len(source), len(source[0])

    def fetch(fx, fy):
        if mode == 0:
            return source[fy % h][fx % w]
        if mode == 3:
            return source[fy][fx] if 0 <= fx < w and 0 <= fy < h else fill
        return source[min(max(fy, 0), h - 1)][min(max(fx, 0), w - 1)]

    dx, dy = (0 if component not in SHIFTS else (((map_word >> SHIFTS[component]) & 255) - 128) * k >> 8
              for component, k in ((cx, kx), (cy, ky)))
    fx, fy = x + (dx >> 8), y + (dy >> 8)
    if mode == 2:
        fx = fx if 0 <= fx < w else x
        fy = fy if 0 <= fy < h else y
    ax, ay = dx & 255, dy & 255
    if ax == 0 and ay == 0:
        return fetch(fx, fy)
    corners = (fetch(fx, fy), fetch(fx + 1, fy), fetch(fx, fy + 1), fetch(fx + 1, fy + 1))
    weights = (((256 - ay) * (256 - ax)) >> 8, ((256 - ay) * ax) >> 8, (ay * (256 - ax)) >> 8, (ay * ax) >> 8)
    value = 0
    for shift in (0, 8, 16, 24):
        total = sum(wt * ((c >> shift) & 255) for wt, c in zip(weights, corners))
        value |= ((total >> 8) & 255) << shift
    return value


def displace(p, m, px, py, cx, cy, sx, sy, mode, colour):
    """Each pixel under the map moves by ((channel - 128) x trunc(scale x 256)) >> 8 in 1/256
    pixels (displaced_pixel)."""
    h, w = p.shape[:2]
    mh, mw = m.shape[:2]
    source = [[int((p[y, x, 3] << 24) | (p[y, x, 0] << 16) | (p[y, x, 1] << 8) | p[y, x, 2]) for x in range(w)]
              for y in range(h)]
    fill = scale_by_alpha(colour | 0xFF000000, colour >> 24)
    kx, ky = int(np.trunc(np.float32(sx) * 256.0)), int(np.trunc(np.float32(sy) * 256.0))
    out = [row[:] for row in source]
    for y in range(h):
        for x in range(w):
            mx, my = x - px, y - py
            if not (0 <= mx < mw and 0 <= my < mh):
                continue
            mp = m[my, mx]
            word = unpremultiply(int((mp[3] << 24) | (mp[0] << 16) | (mp[1] << 8) | mp[2]))
            out[y][x] = displaced_pixel(source, word, x, y, cx, cy, kx, ky, mode, fill)
    words = np.array(out, dtype=np.int64)
    return np.dstack([(words >> 16) & 255, (words >> 8) & 255, words & 255, (words >> 24) & 255])


def magick(p, mx, my, kernel):
    h, w = p.shape[:2]
    turned = list(reversed(kernel))
    kernel_text = '%dx%d: %s' % (mx, my, ','.join('%g' % v for v in turned))
    ppm = b'P6 %d %d 255\n' % (w, h) + p[..., :3].astype(np.uint8).tobytes()
    done = subprocess.run(['convert', 'ppm:-', '-virtual-pixel', 'edge', '-define', 'convolve:scale=1',
                           '-morphology', 'Convolve', kernel_text, '-depth', '8', 'rgb:-'],
                          input=ppm, capture_output=True, check=True)
    rgb = np.frombuffer(done.stdout, dtype=np.uint8).reshape(h, w, 3).astype(np.int64)
    return np.dstack([rgb, np.full((h, w), 255)])


def main():
    pictures = {'soft': picture(12, 9, False), 'solid': picture(10, 7, True),
                'map': picture(8, 6, True), 'clearmap': picture(5, 4, False)}
    lines = ['picture %s %d %d : %s' % (n, p.shape[1], p.shape[0], words(p)) for n, p in pictures.items()]

    convolutions = [
        ('soft', 3, 3, [0, 0, 0, 0, 1, 0, 0, 0, 0], 1, 0, 1, 1, 0),
        ('soft', 3, 3, [1] * 9, 9, 0, 1, 1, 0),
        ('soft', 3, 3, [0, -1, 0, -1, 5, -1, 0, -1, 0], 1, 0, 0, 1, 0),
        ('soft', 3, 1, [1, 0, -1], 1, 128, 1, 0, 0x80ff0000),
        ('soft', 5, 3, [1, 2, 3, 2, 1, 0, 0, 0, 0, 0, -1, -2, -3, -2, -1], 4, 10, 0, 0, 0xff00ff00),
        ('soft', 2, 2, [0.5, 0.25, 0.25, 0], 0, 0, 0, 1, 0),
        ('solid', 1, 1, [1.5], 1, -20, 1, 1, 0),
        ('solid', 4, 4, [1, 0, 0, 1] * 4, 8, 0, 1, 0, 0xff336699),
        # Movie records may give sides above 15: the whole kernel is used, row by row.
        ('soft', 17, 3, [(i % 7) - 2 for i in range(51)], 30, 0, 1, 1, 0),
        ('soft', 16, 2, [0] * 15 + [1] + [0] * 16, 1, 0, 0, 0, 0xff204080),
    ]
    for name, mx, my, kernel, divisor, bias, preserve, clamp, colour in convolutions:
        out = convolve(pictures[name], mx, my, kernel, divisor, bias, preserve, clamp, colour)
        lines.append('convolution %s %d %d %g %g %d %d %08x : %s : %s' % (
            name, mx, my, divisor, bias, preserve, clamp, colour, ' '.join('%g' % v for v in kernel), words(out)))

    displacements = [
        ('soft', 'map', 0, 0, 1, 2, 20, -20, 0, 0),
        ('soft', 'map', 2, 1, 4, 8, 300, 300, 0, 0),
        ('soft', 'map', 2, 1, 4, 8, 300, 300, 1, 0),
        ('soft', 'map', 2, 1, 4, 8, 300, 300, 2, 0),
        ('soft', 'map', 2, 1, 4, 8, 300, 300, 3, 0x80ff8000),
        ('soft', 'map', -3, -2, 2, 3, -90, 45, 0, 0),
        ('soft', 'clearmap', 1, 1, 1, 8, 64, 64, 1, 0),
        ('solid', 'map', 4, 3, 1, 1, 1000, -1000, 0, 0),
    ]
    for name, m, px, py, cx, cy, sx, sy, mode, colour in displacements:
        out = displace(pictures[name], pictures[m], px, py, cx, cy, sx, sy, mode, colour)
        lines.append('displacement %s %s %d %d %d %d %g %g %d %08x : %s' % (
            name, m, px, py, cx, cy, sx, sy, mode, colour, words(out)))

    for mx, my, kernel in ((3, 3, [0, 1, 0, 0, 0, 2, 0, 0, -1]), (1, 3, [0.25, 0.5, 0.5]),
                           (5, 1, [0.1, 0.2, 0.4, 0.2, 0.1]),
                           (17, 3, [0.005 * ((i * 5) % 9) for i in range(51)])):
        lines.append('magick solid %d %d : %s : %s' % (mx, my, ' '.join('%g' % v for v in kernel),
                                                      words(magick(pictures['solid'], mx, my, kernel))))
    with open('filter_table.txt', 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
