#!/usr/bin/env python3
"""Writes text_line_reference.pgm: the lines TextLineDrawingTests draws, black on white in a
400 x 100 greyscale picture, shaped by HarfBuzz (hb-shape) and rasterised by FreeType.

    /usr/bin/python3 player/tests/data/make_text_line_reference.py player/tests/data/text_line_reference.pgm

Each line is DejaVu Sans at a pixel size, its baseline's start at a point. Glyphs are grey
anti-aliased outlines without hinting, each at its fractional pen position.
"""
import json
import math
import subprocess
import sys

import freetype

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WIDTH, HEIGHT = 400, 100
# Text, pixel size, x and baseline y: the same rows as the test's.
LINES = [
    ("Hello, wide world", 24, 10, 36),
    ("Typography: AVA", 18, 20, 80),
]


def shaped(text, size):
    """Glyph ids and pen positions in pixels along the baseline (y up)."""
    out = subprocess.run(["hb-shape", "--font-size=%d" % (size * 2048), "--no-glyph-names", "--output-format=json", FONT, text],
                         check=True, capture_output=True, text=True).stdout
    pen = 0
    placed = []
    for g in json.loads(out):
        placed.append((g["g"], (pen + g["dx"]) / 2048.0, g["dy"] / 2048.0))
        pen += g["ax"]
    return placed


def main():
    face = freetype.Face(FONT)
    cover = [[0.0] * WIDTH for _ in range(HEIGHT)]
    for text, size, x0, baseline in LINES:
        face.set_char_size(size * 64, 0, 72, 72)
        for glyph, x, y in shaped(text, size):
            penX, penY = x0 + x, baseline - y
            wholeX, wholeY = math.floor(penX), math.floor(penY)
            delta = freetype.Vector(int(round((penX - wholeX) * 64)), int(round((wholeY - penY) * 64)))
            face.set_transform(freetype.Matrix(0x10000, 0, 0, 0x10000), delta)
            face.load_glyph(glyph, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_RENDER)
            slot = face.glyph
            bitmap = slot.bitmap
            for row in range(bitmap.rows):
                for column in range(bitmap.width):
                    value = bitmap.buffer[row * bitmap.pitch + column] / 255.0
                    px, py = wholeX + slot.bitmap_left + column, wholeY - slot.bitmap_top + row
                    if 0 <= px < WIDTH and 0 <= py < HEIGHT:
                        cover[py][px] = 1 - (1 - cover[py][px]) * (1 - value)
    grey = bytes(int(round(255 * (1 - c))) for row in cover for c in row)
    with open(sys.argv[1], "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (WIDTH, HEIGHT))
        out.write(grey)


if __name__ == "__main__":
    main()
