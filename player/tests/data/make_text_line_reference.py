#!/usr/bin/env python3
"""Writes text_line_reference.pgm: the lines TextLineDrawingTests draws, black on white in a
400 x 100 greyscale picture, shaped by HarfBuzz (hb-shape) and rasterised by FreeType.

    /usr/bin/python3 player/tests/data/make_text_line_reference.py player/tests/data/text_line_reference.pgm

Each line is DejaVu Sans at a pixel size, its baseline's start at a point. Glyphs are grey
anti-aliased outlines without hinting, each at its fractional pen position.
"""
import sys

import freetype

from glyph_pictures import blank, draw_glyph, shaped, write_grey

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WIDTH, HEIGHT = 400, 100
# Text, pixel size, x and baseline y: the same rows as the test's.
LINES = [
    ("Hello, wide world", 24, 10, 36),
    ("Typography: AVA", 18, 20, 80),
]


def main():
    face = freetype.Face(FONT)
    cover = blank(WIDTH, HEIGHT)
    for text, size, x0, baseline in LINES:
        face.set_char_size(size * 64, 0, 72, 72)
        for glyph, x, y in shaped(FONT, text, size):
            draw_glyph(cover, face, glyph, x0 + x / 2048.0, baseline - y / 2048.0)
    write_grey(sys.argv[1], cover)


if __name__ == "__main__":
    main()
