#!/usr/bin/env python3
"""Writes the frame of the stage video rendering tests and ImageMagick's scalings of it.

frame.bgra is a 32 x 18 picture of opaque 32-bit pixels (bytes B, G, R, A): smooth ramps with a
few sharp edges, so that a sampling that is off by a pixel or blends the wrong neighbours shows.
For each size the tests stretch it to, ImageMagick resizes it with the triangle filter (bilinear
interpolation between pixel centres when enlarging, the edge pixels repeated beyond the frame)
into scaled_<width>x<height>.bgra.
For the pan and zoom cases it first crops the part of the frame that a zoom and pan show (the
frame's own pixels, nothing beyond the part) and then stretches that part the same way, into
zoomed_<part width>x<part height>+<left>+<top>.bgra of ZOOMED_SIZE.
Run from this folder: python3 make_stage_video_reference.py
"""
import subprocess

WIDTH, HEIGHT = 32, 18
SIZES = ((48, 27), (64, 18), (40, 36))
ZOOMED_SIZE = (64, 36)
# The parts (width, height, left, top) the tests' pan and zoom cases show.
PARTS = ((32, 18, 0, 0), (16, 9, 8, 4), (16, 9, 0, 0), (16, 9, 16, 9), (8, 12, 18, 1))


def frame():
    out = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            red = (x * 255) // (WIDTH - 1)
            green = (y * 255) // (HEIGHT - 1)
            blue = 255 if (x // 4 + y // 3) % 2 else 32
            out += bytes((blue, green, red, 255))
    return bytes(out)


def resize(pixels, size, target, crop=None):
    command = ["convert", "-size", "%dx%d" % size, "-depth", "8", "bgra:-"]
    if crop:
        command += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
    command += ["-filter", "Triangle", "-resize", "%dx%d!" % target, "-depth", "8", "bgra:-"]
    scaled = subprocess.run(command, input=pixels, stdout=subprocess.PIPE, check=True).stdout
    assert len(scaled) == target[0] * target[1] * 4
    return scaled


def main():
    pixels = frame()
    with open("frame.bgra", "wb") as f:
        f.write(pixels)
    for width, height in SIZES:
        with open("scaled_%dx%d.bgra" % (width, height), "wb") as f:
            f.write(resize(pixels, (WIDTH, HEIGHT), (width, height)))
    for part in PARTS:
        with open("zoomed_%dx%d+%d+%d.bgra" % part, "wb") as f:
            f.write(resize(pixels, (WIDTH, HEIGHT), ZOOMED_SIZE, part))


if __name__ == "__main__":
    main()
