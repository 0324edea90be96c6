#!/usr/bin/env python3
"""Writes mip_table.txt: a 32 x 24 premultiplied 32-bit bitmap and its two smaller levels
as numpy computes them (each level the 2 x 2 mean of the one above, truncated), and Pillow's
reduce of the same picture, which rounds instead (the test allows it one unit).

    /usr/bin/python3 make_mip_table.py

Lines: "<name> w h <ARGB...>" for source, level1, level2, pillow1, pillow2.
"""
import numpy as np
from PIL import Image

rng = np.random.default_rng(27)
W, H = 32, 24


def argb(pixels):
    p = pixels.astype(np.uint32)
    return (p[..., 3] << 24) | (p[..., 0] << 16) | (p[..., 1] << 8) | p[..., 2]


def dump(f, name, pixels):
    h, w = pixels.shape[:2]
    f.write("%s %d %d %s\n" % (name, w, h, " ".join(str(int(v)) for v in argb(pixels).flatten())))


def halve(pixels):
    p = pixels.astype(np.uint32)
    s = p[0::2, 0::2] + p[1::2, 0::2] + p[0::2, 1::2] + p[1::2, 1::2]
    return (s >> 2).astype(np.uint8)


def main():
    rgba = rng.integers(0, 256, size=(H, W, 4), dtype=np.uint16)
    # Premultiplied: no channel above its alpha.
    rgba[..., :3] = np.minimum(rgba[..., :3], rgba[..., 3:4])
    rgba = rgba.astype(np.uint8)
    level1 = halve(rgba)
    level2 = halve(level1)
    # Mode "RGBa" keeps the channels as they are (premultiplied); "RGBA" would premultiply.
    image = Image.frombytes("RGBa", (W, H), rgba.tobytes())
    with open("mip_table.txt", "w") as f:
        dump(f, "source", rgba)
        dump(f, "level1", level1)
        dump(f, "level2", level2)
        dump(f, "pillow1", np.asarray(image.reduce(2)))
        dump(f, "pillow2", np.asarray(image.reduce(4)))


if __name__ == "__main__":
    main()
