#!/usr/bin/env python3
"""Writes text_lines_frame.pgm: the frame the text-lines movie shows, black on white in a
400 x 170 greyscale picture. The paragraph's lines are Pango's (DejaVu Sans at 12 pixels, 200
pixels wide) with each run shaped by HarfBuzz (player/tests/data/make_paragraph_lines.py), the
last line is hb-shape's over the movie's compact font (player/tests/data/make_embedded_cff_font.py
writes it into FONT_FOLDER); FreeType rasterises every glyph without hinting at its fractional pen.

    /usr/bin/python3 host_ios/app/tests/data/make_text_lines_frame.py FONT_FOLDER host_ios/app/tests/data/text_lines_frame.pgm
"""
import os
import sys

import freetype

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../player/tests/data"))
import make_paragraph_lines  # noqa: E402
from glyph_pictures import blank, draw_glyph, shaped, write_grey  # noqa: E402

WIDTH, HEIGHT = 400, 170
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# Where the movie's program puts its lines: x, the first baseline, the step; the font line.
LEFT, FIRST_BASELINE, STEP = 10, 20, 18
FONT_LINE = ("Hello CFF world, AVA", 24, 10, 150)


def draw(cover, face, size, glyphs, left, baseline):
    """Glyphs given as (id, x in 1/2048 pixels) along the baseline."""
    face.set_char_size(size * 64, 0, 72, 72)
    for glyph, x in glyphs:
        draw_glyph(cover, face, glyph, left + x / 2048.0, baseline)


def main():
    fonts, output = sys.argv[1], sys.argv[2]
    cover = blank(WIDTH, HEIGHT)
    dejavu = freetype.Face(DEJAVU)
    for i, (_, _, glyphs) in enumerate(make_paragraph_lines.lines()):
        draw(cover, dejavu, 12, glyphs, LEFT, FIRST_BASELINE + STEP * i)
    compact = os.path.join(fonts, "lab_cff_sans.otf")
    text, size, left, baseline = FONT_LINE
    draw(cover, freetype.Face(compact), size, [(g, x) for g, x, _ in shaped(compact, text, size)], left, baseline)
    write_grey(output, cover)


if __name__ == "__main__":
    main()
