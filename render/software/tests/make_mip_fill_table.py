#!/usr/bin/env python3
"""Writes mip_fill_table.txt: an opaque 48 x 48 picture (smooth ramps with a one-pixel
checkerboard and thin stripes in two quarters) and Pillow's box-filtered reductions of it,
which a smoothed bitmap fill that shrinks the picture should come close to.

    /usr/bin/python3 make_mip_fill_table.py

Lines: "source w h <ARGB...>", then "case <shrink> w h <ARGB...>": the fill maps device
pixel x to bitmap x * shrink (likewise y).
"""
import numpy as np
from PIL import Image

N = 48


def picture():
    ys, xs = np.mgrid[0:N, 0:N]
    rgb = np.zeros((N, N, 3), dtype=np.float64)
    rgb[..., 0] = 255 * xs / (N - 1)
    rgb[..., 1] = 255 * ys / (N - 1)
    rgb[..., 2] = 128 + 100 * np.sin(xs / 5.0) * np.cos(ys / 7.0)
    checker = ((xs + ys) & 1) * 255
    quarter = (xs < N // 2) & (ys < N // 2)
    rgb[quarter] = checker[quarter][:, None]
    stripes = (xs >= N // 2) & (ys >= N // 2)
    rgb[stripes, 2] = (xs[stripes] & 1) * 255
    return np.clip(np.rint(rgb), 0, 255).astype(np.uint8)


def argb(pixels):
    p = pixels.astype(np.uint32)
    return (np.uint32(255) << 24) | (p[..., 0] << 16) | (p[..., 1] << 8) | p[..., 2]


def dump(f, head, pixels):
    h, w = pixels.shape[:2]
    f.write("%s %d %d %s\n" % (head, w, h, " ".join(str(int(v)) for v in argb(pixels).flatten())))


def main():
    source = picture()
    image = Image.fromarray(source, "RGB")
    with open("mip_fill_table.txt", "w") as f:
        dump(f, "source", source)
        for shrink in (2, 3, 4, 6, 8):
            size = N // shrink
            dump(f, "case %d" % shrink, np.asarray(image.resize((size, size), Image.BOX)))


if __name__ == "__main__":
    main()
