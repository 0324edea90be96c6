#!/usr/bin/python3
"""Writes movies/render_filters.mvs, a movie of sprites placed with filter lists, and
filter_movie_table.txt, the frame the player must show for it, computed here with numpy and
the integer ports of the filters kept beside the renderer's tests (make_blur_table.py for the
box passes, make_shadow_table.py for the shadow family) and the colour matrix's integer route
below.

Each sprite holds one opaque rectangle on whole pixels. The player draws a filtered sprite
into a surface of the rectangle grown on every side by the filters' reach (the sum of their
outsets), runs the filters in order over that surface and draws it over the stage: source
over, each lane of the stage scaled by 256 - alpha and shifted by 8. The table is
"scene filters <width> <height>", then rows of RGB hex pixels.

    /usr/bin/python3 make_filter_movie_table.py
"""
import math
import os
import struct
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "render", "software", "tests"))

from make_blur_table import blur_rect  # noqa: E402
from make_shadow_table import offset_of, reach_of, scale_pixel, shadow, unpremultiply  # noqa: E402

WIDTH, HEIGHT = 240, 90
SIDE = 20


def fixed16(value):
    return struct.pack("<i", int(round(value * 65536)))


def read_fixed16(value):
    return int(round(value * 65536)) / 65536.0


def colour_bytes(argb):
    return bytes([(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24])


# --- The filters: their list bytes and their effect on a surface of premultiplied words

class Blur:
    def __init__(self, blur_x, blur_y, quality):
        self.blur_x, self.blur_y, self.quality = blur_x, blur_y, quality

    def record(self):
        return bytes([1]) + fixed16(self.blur_x) + fixed16(self.blur_y) + bytes([self.quality << 3])

    def outset(self):
        reach = float(np.float32(reach_of(self.quality)))
        return max(int(np.rint(b * reach + 1)) >> 1 for b in (self.blur_x, self.blur_y))

    def apply(self, pixels, w, h):
        return blur_rect(pixels, w, h, max(self.blur_x, 1.0), max(self.blur_y, 1.0), self.quality)


class DropShadow:
    def __init__(self, colour, blur, angle, distance, strength, quality):
        self.f = dict(kind=0, colour=colour, shadowColour=0xFF000000, blurX=blur, blurY=blur,
                      quality=quality, strength=strength, angle=read_fixed16(angle),
                      distance=read_fixed16(distance), inner=False, knockout=False, showObject=True,
                      onTop=False, stops=[])
        self.angle, self.distance = angle, distance

    def record(self):
        f = self.f
        flags = 0x20 | f['quality']
        return (bytes([0]) + colour_bytes(f['colour']) + fixed16(f['blurX']) + fixed16(f['blurY'])
                + fixed16(self.angle) + fixed16(self.distance) + struct.pack("<H", f['strength']) + bytes([flags]))

    def outset(self):
        reach = float(np.float32(reach_of(self.f['quality'])))
        ix, iy, _, _ = offset_of(self.f['angle'], self.f['distance'])
        mx = int(np.rint((self.f['blurX'] * reach + 1) * 0.5))
        my = int(np.rint((self.f['blurY'] * reach + 1) * 0.5))
        return max(mx + abs(ix), my + abs(iy))

    def apply(self, pixels, w, h):
        return shadow(pixels, w, h, self.f)


class ColorMatrix:
    """The integer route: rows in 11-bit fixed point over straight colour, truncated."""

    def __init__(self, matrix):
        self.matrix = [float(np.float32(v)) for v in matrix]

    def record(self):
        return bytes([6]) + struct.pack("<20f", *self.matrix)

    def outset(self):
        return 0

    def apply(self, pixels, w, h):
        k = [int(np.rint(v * 2048)) for v in self.matrix]
        offsets = [min(max(int(np.rint(self.matrix[i])), 0), 255) for i in (4, 9, 14, 19)]
        empty = scale_pixel(0xFF000000 | offsets[0] << 16 | offsets[1] << 8 | offsets[2], offsets[3])
        out = []
        for p in pixels:
            if p == 0:
                out.append(empty)
                continue
            s = unpremultiply(p)
            lanes = [(s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF, s >> 24]
            c = []
            for r in range(4):
                row = k[r * 5:r * 5 + 5]
                v = sum(row[i] * lanes[i] for i in range(4)) + row[4]
                c.append(0 if v < 0 else v >> 11 if v < 0x80000 else 255)
            opaque = 0xFF000000 | c[0] << 16 | c[1] << 8 | c[2]
            out.append(opaque if c[3] == 255 else scale_pixel(opaque, c[3]))
        return out


SEPIA_HALF = [0.393, 0.769, 0.189, 0, 0,
              0.349, 0.686, 0.168, 0, 0,
              0.272, 0.534, 0.131, 0, 0,
              0, 0, 0, 0.6, 0]

# Sprites: the rectangle's colour, its top-left corner on the stage in pixels, its filters.
SPRITES = [
    (0xFFE03020, (20, 20), [Blur(6, 4.5, 2)]),
    (0xFF2050C0, (75, 15), [DropShadow(0x99000000, 4, math.pi / 4, 5, 256, 1)]),
    (0xFF30A060, (130, 20), [ColorMatrix(SEPIA_HALF)]),
    (0xFFF0C020, (185, 20), [DropShadow(0xFF400080, 3.5, 2.0, 3.25, 384, 2), Blur(2.25, 7.25, 3)]),
]


def frame():
    stage = np.full((HEIGHT, WIDTH, 3), 255, dtype=np.int64)
    for colour, (left, top), filters in SPRITES:
        reach = sum(f.outset() for f in filters)
        w = h = SIDE + 2 * reach
        pixels = [0] * (w * h)
        for y in range(reach, reach + SIDE):
            for x in range(reach, reach + SIDE):
                pixels[y * w + x] = colour
        for f in filters:
            pixels = f.apply(pixels, w, h)
        for j in range(h):
            for i in range(w):
                x, y = left - reach + i, top - reach + j
                if not (0 <= x < WIDTH and 0 <= y < HEIGHT):
                    continue
                p = pixels[j * w + i]
                keep = 256 - (p >> 24)
                for lane, shift in enumerate((16, 8, 0)):
                    stage[y, x, lane] = (((p >> shift) & 0xFF) + ((stage[y, x, lane] * keep) >> 8)) & 0xFF
    return stage


def movie_source():
    lines = [
        "# Written by make_filter_movie_table.py: sprites of one rectangle each, placed with filter",
        "# lists (blur; drop shadow; colour matrix; drop shadow then blur) for the frame in",
        "# filter_movie_table.txt.",
        f"movie version=11 width={WIDTH} height={HEIGHT} rate=24",
        "background #ffffff",
    ]
    for index, (colour, (left, top), filters) in enumerate(SPRITES):
        shape, sprite = 1 + 2 * index, 2 + 2 * index
        lines += [
            f"shape {shape} version=3",
            f"  fill solid #{colour & 0xFFFFFF:06x}",
            "  style move=0,0 fill0=1",
            f"  lineto {SIDE * 20} 0",
            f"  lineto {SIDE * 20} {SIDE * 20}",
            f"  lineto 0 {SIDE * 20}",
            "  lineto 0 0",
            "end",
            f"sprite {sprite} frames=1",
            f"  place {shape} depth=1",
            "  frame",
            "end",
        ]
    for index, (colour, (left, top), filters) in enumerate(SPRITES):
        data = bytes([len(filters)]) + b"".join(f.record() for f in filters)
        lines.append(f"place {2 + 2 * index} depth={index + 1} translate={left * 20},{top * 20} filters={data.hex()}")
    lines.append("frame")
    return "\n".join(lines) + "\n"


def main():
    with open(os.path.join(HERE, "movies", "render_filters.mvs"), "w") as out:
        out.write(movie_source())
    stage = frame()
    with open(os.path.join(HERE, "filter_movie_table.txt"), "w") as out:
        out.write("# Written by make_filter_movie_table.py: the frame of movies/render_filters.mvs.\n")
        out.write(f"scene filters {WIDTH} {HEIGHT}\n")
        for y in range(HEIGHT):
            out.write("row " + " ".join(f"{int(r):02x}{int(g):02x}{int(b):02x}" for r, g, b in stage[y]) + "\n")


if __name__ == "__main__":
    main()
