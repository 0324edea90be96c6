#!/usr/bin/env python3
"""Writes the frame of the stage video rendering tests and ImageMagick's scalings of it.

frame.bgra is a 32 x 18 picture of opaque 32-bit pixels (bytes B, G, R, A): smooth ramps with a
few sharp edges, so that a sampling that is off by a pixel or blends the wrong neighbours shows.
For each size the tests stretch it to, ImageMagick resizes it with the triangle filter (bilinear
interpolation between pixel centres when enlarging, the edge pixels repeated beyond the frame)
into scaled_<width>x<height>.bgra.
Run from this folder: python3 make_stage_video_reference.py
"""
import subprocess

WIDTH, HEIGHT = 32, 18
SIZES = ((48, 27), (64, 18), (40, 36))


def frame():
    out = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            red = (x * 255) // (WIDTH - 1)
            green = (y * 255) // (HEIGHT - 1)
            blue = 255 if (x // 4 + y // 3) % 2 else 32
            out += bytes((blue, green, red, 255))
    return bytes(out)


def main():
    pixels = frame()
    with open("frame.bgra", "wb") as f:
        f.write(pixels)
    for width, height in SIZES:
        scaled = subprocess.run(
            ["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "bgra:-", "-filter", "Triangle",
             "-resize", "%dx%d!" % (width, height), "-depth", "8", "bgra:-"],
            input=pixels, stdout=subprocess.PIPE, check=True).stdout
        assert len(scaled) == width * height * 4
        with open("scaled_%dx%d.bgra" % (width, height), "wb") as f:
            f.write(scaled)


if __name__ == "__main__":
    main()
