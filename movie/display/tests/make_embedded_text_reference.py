#!/usr/bin/env python3
"""Writes embedded_text_reference.txt: FreeType's rendering of the text field of
movies/embedded_text_field.mvs, laid out by the rules of a field that embeds its fonts.

The field is 300 x 50 pixels at (10, 5) on a 320 x 60 white stage and lays out in twips: its
text rectangle starts 40 twips inside, the run "Hello world" of "Embedded Sans"
(make_embedded_font.py builds the same font file) is 480 twips high, left aligned, its advances
the font's own scaled to 480 twips (spaces included, nothing snapped to pixels), and its
baseline the rectangle's top plus the font's ascent in whole twips. Glyphs are rendered
unhinted at their fractional device position (twips / 20 plus the field's place).

    /usr/bin/python3 make_embedded_text_reference.py > embedded_text_reference.txt

Needs python3-freetype, python3-fonttools and fontconfig's fc-match.
"""
import io

import freetype

import make_embedded_font
import make_text_field_reference

WIDTH, HEIGHT = 320, 60
TWIPS = 480
PLACE_X, PLACE_Y = 200, 100
INSET = 40


def main():
    data = io.BytesIO()
    make_embedded_font.build().save(data)
    face = freetype.Face(io.BytesIO(data.getvalue()))
    face.set_pixel_sizes(0, TWIPS // 20)
    scale = TWIPS / face.units_per_EM
    ascent = int(face.ascender * scale)
    baseline = PLACE_Y + INSET + ascent
    pen = float(PLACE_X + INSET)
    ink = [[0] * WIDTH for _ in range(HEIGHT)]
    for ch in make_embedded_font.TEXT:
        glyph = face.get_char_index(ord(ch))
        face.load_glyph(glyph, freetype.FT_LOAD_NO_SCALE)
        advance = scale * face.glyph.metrics.horiAdvance
        if ch != " ":
            make_text_field_reference.draw_glyph(face, ch, pen / 20, baseline / 20, ink)
        pen += advance
    make_text_field_reference.print_ink("embedded-font text field", "make_embedded_text_reference.py", ink)


if __name__ == "__main__":
    main()
