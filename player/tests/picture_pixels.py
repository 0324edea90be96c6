"""Prints a picture's size and its pixels, as Pillow reads them, on one line:
"W H AARRGGBB AARRGGBB ..." row by row (opaque formats read with alpha FF)."""
import sys

from PIL import Image


def main():
    with Image.open(sys.argv[1]) as picture:
        rgba = picture.convert("RGBA")
        width, height = rgba.size
        words = ["%02X%02X%02X%02X" % (a, r, g, b) for (r, g, b, a) in rgba.getdata()]
        print(picture.format, width, height, " ".join(words))


if __name__ == "__main__":
    main()
