#!/usr/bin/python3
"""Prints what Pillow reads from a PNG file: its mode, width and height on the first line, then
one line a row (the top row first) of its pixels as 0xAARRGGBB words in hexadecimal.

    /usr/bin/python3 png_pixels.py picture.png
"""
import sys

from PIL import Image


def main(path):
    image = Image.open(path)
    image.load()
    width, height = image.size
    print(image.mode, width, height)
    pixels = list(image.convert("RGBA").getdata())
    for y in range(height):
        print(" ".join("%08X" % (a << 24 | r << 16 | g << 8 | b) for r, g, b, a in pixels[y * width:(y + 1) * width]))


if __name__ == "__main__":
    main(sys.argv[1])
