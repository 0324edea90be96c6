#!/usr/bin/env python3
"""Writes text_field_reference.txt: FreeType's rendering of the text field of
movies/text_field.mvs, laid out by the text field's rules.

The field is 300 x 50 pixels at (10, 5) on a 320 x 60 white stage; its text rectangle starts
2 pixels inside. The one paragraph is centred; the runs "Hello ", "bold", " " and "world" are
DejaVu Sans, its bold and its oblique at 24 pixels. Advances are the fonts' own scaled to the
size; a space ends on a whole pixel of its run. Glyphs are rendered unhinted at their
fractional x, on the baseline at the line's top plus the regular face's ascent.

    /usr/bin/python3 make_text_field_reference.py > text_field_reference.txt

Needs python3-freetype and fontconfig's fc-match (DejaVu from fonts-dejavu-core).
"""
import math
import subprocess

import freetype

WIDTH, HEIGHT = 320, 60
SIZE = 24
LEFT, TOP, RIGHT = 10 + 2, 5 + 2, 10 + 300 - 2
SPACES = {9, 32, 160, 5760, 6158, 8239, 8287, 12288} | set(range(8192, 8203))


def face_for(style):
    path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:" + style], check=True,
                          capture_output=True, text=True).stdout
    face = freetype.Face(path)
    face.set_pixel_sizes(0, SIZE)
    return face


def advances(face, text):
    scale = SIZE / face.units_per_EM
    width = 0.0
    out = []
    for ch in text:
        glyph = face.get_char_index(ord(ch))
        face.load_glyph(glyph, freetype.FT_LOAD_NO_SCALE)
        advance = scale * face.glyph.metrics.horiAdvance
        if ord(ch) in SPACES:
            advance = math.ceil(width + math.floor(advance + 0.5)) - width
        out.append((ch, width, advance))
        width += advance
    return out, width


def main():
    regular = face_for("style=Book")
    runs = [(regular, "Hello "), (face_for("style=Bold"), "bold"), (regular, " "),
            (face_for("style=Oblique"), "world")]
    laid = [advances(face, text) for face, text in runs]
    total = sum(width for _, width in laid)
    ascent = int(regular.ascender * SIZE / regular.units_per_EM)
    baseline = TOP + ascent
    pen = LEFT + math.floor((RIGHT - LEFT - total) / 2)
    ink = [[0] * WIDTH for _ in range(HEIGHT)]
    for (face, _), (glyphs, width) in zip(runs, laid):
        for ch, offset, _ in glyphs:
            if ord(ch) not in SPACES:
                draw_glyph(face, ch, pen + offset, baseline, ink)
        pen += width
    print_ink("text field", "make_text_field_reference.py", ink)


def draw_glyph(face, ch, x, y, ink):
    """Adds the glyph's unhinted coverage with its origin at the device point (x, y), y down."""
    whole_x, whole_y = math.floor(x), math.floor(y)
    face.set_transform(freetype.Matrix(0x10000, 0, 0, 0x10000),
                       freetype.Vector(int(round((x - whole_x) * 64)), -int(round((y - whole_y) * 64))))
    face.load_char(ch, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_RENDER)
    bitmap = face.glyph.bitmap
    for row in range(bitmap.rows):
        for column in range(bitmap.width):
            px = whole_x + face.glyph.bitmap_left + column
            py = whole_y - face.glyph.bitmap_top + row
            if 0 <= px < len(ink[0]) and 0 <= py < len(ink):
                c = bitmap.buffer[row * bitmap.pitch + column]
                ink[py][px] = min(255, ink[py][px] + c)


def print_ink(what, script, ink):
    print("# FreeType's rendering of the %s: ink (0 white .. 255 black) per pixel." % what)
    print("# Written by %s." % script)
    print(len(ink[0]), len(ink))
    for row in ink:
        print("".join("%02x" % v for v in row))


if __name__ == "__main__":
    main()
