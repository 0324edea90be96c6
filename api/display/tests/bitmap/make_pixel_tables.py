#!/usr/bin/env python3
"""Writes pixel_tables.inc: what bitmap-data operations must leave in their bitmaps,
computed by plain Python ports of the pixel rules (premultiplication, the alpha multiply of
an alpha bitmap, source-over and replacing copies, rectangle fills).

    python3 make_pixel_tables.py > pixel_tables.inc
"""


def scale(x, a):
    t = x * a
    return (t + ((t + 127) >> 8) + 128) >> 8


def scale_pixel_by_alpha(c, a):
    a &= 0xFF
    if a == 0:
        return 0
    if a == 255:
        return c
    return sum(scale((c >> s) & 0xFF, a) << s for s in (0, 8, 16, 24))


def premultiply(c):
    return scale_pixel_by_alpha(c | 0xFF000000, c >> 24)


def unpremultiply(p):
    a = p >> 24
    if p == 0 or a == 255:
        return p
    r = 65280 // a
    out = p & 0xFF000000
    for s in (0, 8, 16):
        out |= (((r * ((p >> s) & 0xFF) + 127) >> 8) & 0xFF) << s
    return out


def multiply_by_alpha(p, a):
    if a == 255:
        return p
    if a == 0:
        return 0
    return ((a * ((p >> 8) & 0x00FF00FF)) & 0xFF00FF00) | (((a * (p & 0x00FF00FF)) >> 8) & 0x00FF00FF)


def source_over(s, d):
    a = s >> 24
    if a == 0:
        return d
    if a == 255:
        return s
    f = 256 - a
    lo = ((s & 0x00FF00FF) + ((((d & 0x00FF00FF) * f) >> 8) & 0x00FF00FF)) & 0xFFFFFFFF
    hi = ((s & 0xFF00FF00) + ((((d >> 8) & 0x00FF00FF) * f) & 0xFF00FF00)) & 0xFFFFFFFF
    return (lo | hi) & 0xFFFFFFFF


class Bitmap:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [premultiply(fill)] * (w * h)

    def set32(self, x, y, c):
        self.px[y * self.w + x] = premultiply(c)

    def dump(self):
        return [unpremultiply(p) for p in self.px]


def source_colour(x, y):
    # Straight colours with every kind of alpha.
    return ((x * 67 + y * 29) % 256) << 24 | (x * 50 % 256) << 16 | (y * 70 % 256) << 8 | ((x + y) * 40 % 256)


def alpha_colour(x, y):
    return [0x00, 0x40, 0x80, 0xFF][(x + 2 * y) % 4] << 24 | 0x123456


def copy_case(merge):
    dest = Bitmap(6, 5, 0x80336699)
    source = Bitmap(4, 4, 0)
    alpha = Bitmap(4, 4, 0)
    for y in range(4):
        for x in range(4):
            source.set32(x, y, source_colour(x, y))
            alpha.set32(x, y, alpha_colour(x, y))
    # copyPixels(source, Rectangle(1, 1, 3, 3), Point(4, 3), alpha, Point(0, 1), merge):
    # the rectangle runs off the destination on the right and at the bottom, and off the
    # alpha bitmap at the bottom, so the copy is clipped to 2 x 2 pixels.
    sx, sy, w, h = 1, 1, 3, 3
    dx, dy, ax, ay = 4, 3, 0, 1
    w = min(w, dest.w - dx, alpha.w - ax)
    h = min(h, dest.h - dy, alpha.h - ay)
    for y in range(h):
        for x in range(w):
            s = source.px[(sy + y) * source.w + sx + x]
            s = multiply_by_alpha(s, alpha.px[(ay + y) * alpha.w + ax + x] >> 24)
            i = (dy + y) * dest.w + dx + x
            dest.px[i] = source_over(s, dest.px[i]) if merge else s
    return dest.dump()


def fill_case():
    dest = Bitmap(5, 4, 0x00000000)
    # fillRect(Rectangle(-1.4, 0.6, 3.9, 9), 0x7F10E0A0): each edge rounded to the nearest
    # integer, halves to even as the C library's default rounding does, then clipped.
    x, y, w, h = -1.4, 0.6, 3.9, 9
    xmin, xmax, ymin, ymax = round(x), round(x + w), round(y), round(y + h)
    for py in range(max(ymin, 0), min(ymax, dest.h)):
        for px in range(max(xmin, 0), min(xmax, dest.w)):
            dest.px[py * dest.w + px] = premultiply(0x7F10E0A0)
    return dest.dump()


def row(values):
    return ", ".join(f"0x{v:08X}u" for v in values)


def main():
    print("// Written by make_pixel_tables.py; do not edit.")
    print("// Colours with alpha 0, 1, 127 and 255: what setPixel32 then getPixel32 gives back.")
    print("static const PixelRoundTrip kRoundTrips[] = {")
    for a in (0, 1, 127, 255):
        for rgb in (0x000000, 0xFFFFFF, 0x80FF01, 0x123456, 0xFE7F00):
            c = a << 24 | rgb
            print(f"    {{ 0x{c:08X}u, 0x{premultiply(c):08X}u, 0x{unpremultiply(premultiply(c)):08X}u }},")
    print("};")
    print("// copyPixels with an alpha bitmap, replacing and merging: the destination read back.")
    print(f"static const uint32_t kCopyReplace[] = {{ {row(copy_case(False))} }};")
    print(f"static const uint32_t kCopyMerge[] = {{ {row(copy_case(True))} }};")
    print(f"static const uint32_t kFillClipped[] = {{ {row(fill_case())} }};")


if __name__ == "__main__":
    main()
