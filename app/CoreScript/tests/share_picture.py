#!/usr/bin/python3
"""Reads a saved report picture with Pillow.

    share_picture.py PICTURE X,Y ...

Prints one line: the format, width, height, mode, the smallest alpha of the picture, then the
RRGGBB of each point asked for.
"""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as picture:
    rgba = picture.convert("RGBA")
    alpha = rgba.getchannel("A").getextrema()[0]
    points = []
    for point in sys.argv[2:]:
        x, y = (int(v) for v in point.split(","))
        r, g, b, _ = rgba.getpixel((x, y))
        points.append("%02X%02X%02X" % (r, g, b))
    print(picture.format, picture.width, picture.height, picture.mode, alpha, " ".join(points))
