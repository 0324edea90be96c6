#!/usr/bin/env python3
"""Writes bitmap_table.txt: a small opaque source bitmap and what bitmap fills of it must
paint, taken from Pillow's resampling (nearest and bilinear enlargement, whose pixel-centre
conventions are the fill's) and from numpy tiling and edge padding (repeat and clamp).

    /usr/bin/python3 make_bitmap_table.py

Lines: "source w h <ARGB...>", then "case <name> <scale> <tx> <ty> <clipped> <smooth> w h
<ARGB...>": the fill maps device pixel x to bitmap x / scale - tx (likewise y).
"""
import numpy as np
from PIL import Image

rng = np.random.default_rng(11)
W, H = 6, 5
rgb = rng.integers(0, 256, size=(H, W, 3), dtype=np.uint8)


def argb(pixels):
    a = np.full(pixels.shape[:2], 255, dtype=np.uint32)
    p = pixels.astype(np.uint32)
    return (a << 24) | (p[..., 0] << 16) | (p[..., 1] << 8) | p[..., 2]


def dump(f, head, pixels):
    f.write(head + " " + " ".join(str(int(v)) for v in argb(pixels).flatten()) + "\n")


def main():
    image = Image.fromarray(rgb, "RGB")
    with open("bitmap_table.txt", "w") as f:
        dump(f, "source %d %d" % (W, H), rgb)
        up = np.asarray(image.resize((W * 3, H * 3), Image.NEAREST))
        dump(f, "case nearest_x3 3 0 0 1 0 %d %d" % (W * 3, H * 3), up)
        smooth = np.asarray(image.resize((W * 3, H * 3), Image.BILINEAR))
        dump(f, "case bilinear_x3 3 0 0 1 1 %d %d" % (W * 3, H * 3), smooth)
        # Repeat: device (x, y) shows source ((x - 2) mod W, (y - 1) mod H).
        ys, xs = np.mgrid[0:14, 0:20]
        tiled = rgb[(ys - 1) % H, (xs - 2) % W]
        dump(f, "case repeat_x1 1 2 1 0 0 20 14", tiled)
        # Clamp: outside the bitmap the edge pixels continue.
        clamped = rgb[np.clip(ys - 1, 0, H - 1), np.clip(xs - 2, 0, W - 1)]
        dump(f, "case clamp_x1 1 2 1 1 0 20 14", clamped)
        # Smoothing asked for at 1:1 with a whole-pixel offset samples exactly.
        dump(f, "case smooth_unit 1 2 1 1 1 20 14", clamped)


if __name__ == "__main__":
    main()
