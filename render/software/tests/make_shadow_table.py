#!/usr/bin/env python3
"""Writes shadow_table.txt: drop shadows, glows, bevels and the gradient filters over small
pictures, computed by a port of the filter kept here: the alpha plane with its margins, the
byte box passes of make_blur_table.py, the bilinear sample at the sub-pixel offset, the
colour from the strength or the ramp, and the composite of each inner, knockout,
hideObject and full setting.

    /usr/bin/python3 make_shadow_table.py

Lines:

  case <kind> <colour> <shadowColour> <blurX> <blurY> <quality> <strength> <angle> <distance>
       <inner> <knockout> <showObject> <onTop> <picture> <stops> : <FNV-1a of the output words>

kind is the filter list's number (0 drop shadow, 2 glow, 3 bevel, 4 gradient glow, 7 gradient
bevel); the angle is in radians; stops are ratio:colour pairs joined by commas, or "-".
Pictures ("disc", "block") are drawn by the functions below and by the test alike, with
room around the object for the effect.
"""
import math
import os

import numpy as np

from make_blur_table import computeBlurPass, mean, window_sums

MASK32 = 0xFFFFFFFF
UNPREMULTIPLY = [0] + [65280 // i for i in range(1, 256)]


def scale_pixel(pixel, alpha):
    alpha &= 0xFF
    out = 0
    for shift in (0, 8, 16, 24):
        t = ((pixel >> shift) & 0xFF) * alpha
        out |= ((t + ((t + 127) >> 8) + 128) >> 8) << shift
    return out


def unpremultiply(pixel):
    alpha = pixel >> 24
    if pixel == 0 or alpha == 255:
        return pixel
    r = UNPREMULTIPLY[alpha]
    out = pixel & 0xFF000000
    for shift in (0, 8, 16):
        out |= min((r * ((pixel >> shift) & 0xFF) + 127) >> 8, 255) << shift
    return out


def over(e, d):
    keep = 256 - (e >> 24)
    low = ((d & 0x00FF00FF) * keep >> 8) & 0x00FF00FF
    high = (((d >> 8) & 0x00FF00FF) * keep) & 0xFF00FF00
    return ((low | high) + e) & MASK32


def premultiplied(argb):
    alpha = argb >> 24
    out = alpha << 24
    for shift in (0, 8, 16):
        out |= ((((argb >> shift) & 0xFF) * alpha + 127) // 255) << shift
    return out


def ramp_of(stops):
    """256 premultiplied entries: straight colours interpolated between the ratios."""
    if not stops:
        return [0] * 256
    ramp = []
    for i in range(256):
        nxt = 0
        while nxt < len(stops) and stops[nxt][0] < i:
            nxt += 1
        if nxt == 0 or nxt == len(stops):
            colour = stops[0 if nxt == 0 else -1][1]
        else:
            (r0, c0), (r1, c1) = stops[nxt - 1], stops[nxt]
            t = (i - r0) / (r1 - r0) if r1 > r0 else 1.0
            colour = 0
            for shift in (0, 8, 16, 24):
                a, b = (c0 >> shift) & 0xFF, (c1 >> shift) & 0xFF
                colour |= int(math.floor(a + (b - a) * t + 0.5)) << shift
        ramp.append(premultiplied(colour))
    return ramp


def offset_of(angle, distance):
    d = 0.0 if math.isnan(distance) else distance
    phi = 1.57079632 if math.isnan(angle) else angle + 1.57079632
    gx, gy = d * math.sin(phi), d * math.cos(phi)
    length = math.sqrt(gx * gx + gy * gy)
    theta = math.atan2(gx, gy)
    ux = round_even(math.sin(theta) * length * 256 + 65536)
    uy = round_even(65536 - math.cos(theta) * length * 256)

    def trunc_div(a):
        return int(a / 256)

    return trunc_div(ux) - 256, trunc_div(uy) - 256, ux - trunc_div(ux) * 256, uy - trunc_div(uy) * 256


def round_even(x):
    return int(np.rint(x))


def reach_of(quality):
    table = [0.0, 1.0, 2.1, 2.7, 3.1, 3.5, 3.8, 4.0, 4.2, 4.4, 4.6]
    return float(np.float32(table[quality])) if quality <= 10 else float(quality // 2)


def blur_bytes(plane, w, h, blur_x, blur_y, quality):
    """The byte passes: rows of the plane, then its columns (no rule for zero alpha)."""
    def row_pass(values, blur):
        p = computeBlurPass(len(values), blur)
        if p is None:
            return list(values)
        for _ in range(quality):
            values = [mean(s, p) for s in window_sums(values, p)]
        return values

    rows = [row_pass(plane[y * w:(y + 1) * w], blur_x) for y in range(h)]
    columns = [row_pass([rows[y][x] for y in range(h)], blur_y) for x in range(w)]
    return [columns[x][y] for y in range(h) for x in range(w)]


def shadow(pixels, width, height, f):
    kind = f['kind']
    bevel = kind in (3, 7)
    two_colour = kind in (3, 4, 7)
    blur_x, blur_y = max(f['blurX'], 1.0), max(f['blurY'], 1.0)
    quality = f['quality']
    reach = reach_of(quality)
    margin_x = round_even((blur_x * float(np.float32(reach)) + 1) * 0.5)
    margin_y = round_even((blur_y * float(np.float32(reach)) + 1) * 0.5)
    ix, iy, fx, fy = offset_of(f['angle'], f['distance'])
    if bevel:
        ax0, ay0, ax1, ay1 = -abs(ix), -abs(iy), width + abs(ix), height + abs(iy)
    else:
        ax0, ay0 = -ix, -iy
        ax1, ay1 = ax0 + width, ay0 + height
    mx, my = max(margin_x + 1, 0), max(margin_y + 1, 0)
    w, h = ax1 - ax0 + 2 * mx + 1, ay1 - ay0 + 2 * my + 1
    if (h >> 1) < blur_y:
        k = round_even(blur_y - (h >> 1))
        my += k
        h += 2 * k
    px0, py0 = ax0 - mx - 1, ay0 - my - 1
    invert = f['inner'] and not two_colour
    plane = [255 if invert else 0] * (w * h)
    for y in range(max(py0, 0), min(py0 + h, height)):
        for x in range(max(px0, 0), min(px0 + w, width)):
            a = pixels[y * width + x] >> 24
            plane[(y - py0) * w + (x - px0)] = 255 - a if invert else a
    if (blur_x > 1.00001 or blur_y > 1.00001) and quality >= 1:
        plane = blur_bytes(plane, w, h, blur_x, blur_y, quality)

    wb = ((256 - fx) * fy) >> 8
    wc = ((256 - fy) * fx) >> 8
    wd = ((256 - fy) * (256 - fx)) >> 8
    wa = 256 - wb - wc - wd

    def sample(x, y, w00, w10, w01, w11):
        if x < 0 or y < 0 or x + 1 >= w or y + 1 >= h:
            return 0
        t0, t1 = plane[y * w + x], plane[y * w + x + 1]
        b0, b1 = plane[(y + 1) * w + x], plane[(y + 1) * w + x + 1]
        return (w00 * t0 + w10 * t1 + w01 * b0 + w11 * b1) >> 8

    strength = f['strength']
    ramp = ramp_of(f['stops'])
    c1 = scale_pixel(f['colour'] | 0xFF000000, f['colour'] >> 24)
    c2 = scale_pixel(f['shadowColour'] | 0xFF000000, f['shadowColour'] >> 24)

    def colour(v):
        if kind == 4:
            return ramp[min(max((strength * v) >> 8, 0), 255)]
        if kind == 7:
            return ramp[min(max(int((((strength * v) >> 8) + 256) / 2), 0), 255)]
        if v >= 0:
            return scale_pixel(c1, min((strength * v) >> 8, 255))
        return scale_pixel(c2, min((strength * -v) >> 8, 255))

    def composite(e, d, o):
        if not f['inner'] and not f['knockout']:
            return over(e, d) if two_colour and f['onTop'] else e
        if not f['inner']:
            return e if two_colour and f['onTop'] else scale_pixel(e, 255 - (o >> 24))
        if not f['showObject'] or f['knockout']:
            return scale_pixel(e, o >> 24)
        if d >> 24 == 255:
            return over(e, d)
        return scale_pixel(over(e, unpremultiply(d) | 0xFF000000), d >> 24)

    out = list(pixels)
    for j in range(height):
        for i in range(width):
            x, y = mx + i, my + j
            if bevel:
                v = (sample(x + ix + abs(ix) + 1, y + iy + abs(iy) + 1, wd, wc, wb, wa)
                     - sample(x + abs(ix) - ix, y + abs(iy) - iy, wa, wb, wc, wd))
            else:
                v = sample(x, y, wa, wb, wc, wd)
            out[j * width + i] = composite(colour(v), out[j * width + i], pixels[j * width + i])
    if not f['knockout'] and not f['inner'] and f['showObject'] and not f['onTop']:
        out = [over(o, d) for o, d in zip(pixels, out)]
    return out


def picture(name):
    """A soft-edged disc, or a hard opaque block with a translucent corner, with room around."""
    width, height = 26, 22
    pixels = []
    for y in range(height):
        for x in range(width):
            if name == 'disc':
                # Squared distance from the centre (12.5, 10.5) in half pixels.
                d2 = (2 * x - 25) ** 2 + (2 * y - 21) ** 2
                alpha = 255 if d2 < 100 else max(0, 255 - (d2 - 100) * 3)
                pixels.append(scale_pixel(0xFF3080E0, alpha))
            elif 8 <= x < 18 and 7 <= y < 15:
                pixels.append(0x80401008 if x >= 15 and y >= 12 else 0xFFC02040)
            else:
                pixels.append(0)
    return width, height, pixels


def fnv(words):
    h = 0x811C9DC5
    for word in words:
        for shift in (0, 8, 16, 24):
            h = ((h ^ ((word >> shift) & 0xFF)) * 0x01000193) & MASK32
    return h


CASES = [
    # kind colour shadowColour blurX blurY quality strength angle(deg) distance inner knockout show onTop picture stops
    (0, 0xFF000000, 0xFF000000, 4, 4, 1, 256, 45, 4, 0, 0, 1, 0, 'disc', []),
    (0, 0x80204060, 0xFF000000, 2.5, 6, 2, 300, 30, 3.3, 0, 0, 1, 0, 'block', []),
    (0, 0xFF000000, 0xFF000000, 1, 1, 1, 256, 100, 2.6, 0, 0, 0, 0, 'block', []),
    (0, 0xFF102030, 0xFF000000, 3, 3, 3, 512, 200, 2, 1, 0, 1, 0, 'block', []),
    (0, 0xFF102030, 0xFF000000, 5, 2, 1, 256, 45, 3, 1, 1, 1, 0, 'disc', []),
    (0, 0xFF000000, 0xFF000000, 4, 4, 0, 256, 45, 4, 0, 0, 1, 0, 'block', []),
    (2, 0xFFFF0000, 0xFF000000, 6, 6, 1, 512, 0, 0, 0, 0, 1, 0, 'disc', []),
    (2, 0xFFFF0000, 0xFF000000, 6, 6, 2, 512, 0, 0, 0, 1, 1, 0, 'block', []),
    (2, 0xC000FF00, 0xFF000000, 3.7, 5.25, 2, 700, 0, 0, 1, 0, 1, 0, 'disc', []),
    (2, 0xFF00FF00, 0xFF000000, 4, 4, 1, 256, 0, 0, 1, 0, 0, 0, 'block', []),
    (3, 0xFFFFFFFF, 0xFF000000, 4, 4, 1, 256, 45, 4, 1, 0, 1, 0, 'block', []),
    (3, 0xFFFFFF00, 0x800000FF, 3, 2, 2, 400, 130, 2.5, 0, 0, 1, 1, 'disc', []),
    (3, 0xFFFFFFFF, 0xFF000000, 2, 2, 1, 256, 300, 1.5, 0, 0, 1, 0, 'disc', []),
    (3, 0xFFFFFFFF, 0xFF000000, 2, 3, 1, 256, 60, 2, 0, 1, 1, 0, 'block', []),
    (4, 0xFF000000, 0xFF000000, 5, 5, 2, 256, 45, 2, 0, 0, 1, 0, 'disc', [(0, 0x00FF0000), (128, 0x80FFFF00),
                                                                          (255, 0xFF0000FF)]),
    (4, 0xFF000000, 0xFF000000, 4, 4, 1, 256, 0, 0, 1, 0, 1, 0, 'block', [(0, 0xFF00FF00), (255, 0x0000FF00)]),
    (4, 0xFF000000, 0xFF000000, 4, 4, 1, 256, 0, 0, 0, 0, 1, 0, 'disc', []),
    (7, 0xFF000000, 0xFF000000, 3, 3, 1, 256, 45, 3, 1, 0, 1, 0, 'block', [(0, 0xFF000000), (128, 0x00808080),
                                                                           (255, 0xFFFFFFFF)]),
    (7, 0xFF000000, 0xFF000000, 3, 3, 2, 512, 225, 2.2, 0, 0, 1, 1, 'disc', [(0, 0xFF0000FF), (127, 0x00000000),
                                                                             (128, 0x00000000), (255, 0xFFFF0000)]),
]


def main():
    lines = []
    for kind, colour, second, bx, by, quality, strength, angle, distance, inner, knockout, show, on_top, name, stops \
            in CASES:
        radians = angle * math.pi / 180
        f = dict(kind=kind, colour=colour, shadowColour=second, blurX=bx, blurY=by, quality=quality,
                 strength=strength, angle=radians, distance=distance, inner=inner, knockout=knockout,
                 showObject=show, onTop=on_top, stops=stops)
        width, height, pixels = picture(name)
        out = shadow(pixels, width, height, f)
        stop_text = ','.join(f'{r}:{c:08x}' for r, c in stops) or '-'
        lines.append(f'case {kind} {colour:08x} {second:08x} {bx} {by} {quality} {strength} {radians!r} {distance} '
                     f'{inner} {knockout} {show} {on_top} {name} {stop_text} : {fnv(out):08x}')
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'shadow_table.txt')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
