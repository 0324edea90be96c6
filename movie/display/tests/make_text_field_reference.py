#!/usr/bin/env python3
"""Writes text_field_reference.txt: FreeType's rendering of the text field of
movies/text_field.mvs, laid out by the text field's rules; with --light-linear,
text_field_device_reference.txt: the same coverage blended black over white the way device-font
glyphs are drawn in software, in light-linear terms (8-bit tables of x^1.8 and x^(1/1.8)).

The field is 300 x 50 pixels at (10, 5) on a 320 x 60 white stage; its text rectangle starts
2 pixels inside. The one paragraph is centred; the runs "Hello ", "bold", " " and "world" are
DejaVu Sans, its bold and its oblique at 24 pixels. Advances are the fonts' own scaled to the
size; a space ends on a whole pixel of its run. Glyphs are rendered unhinted at their
fractional x, on the baseline at the line's top plus the regular face's ascent.

    /usr/bin/python3 make_text_field_reference.py > text_field_reference.txt
    /usr/bin/python3 make_text_field_reference.py --light-linear > text_field_device_reference.txt

Needs python3-freetype and fontconfig's fc-match (DejaVu from fonts-dejavu-core).
"""
import math
import subprocess
import sys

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


def power_curve(exponent):
    return [int(min(max(math.floor(255.0 * (v / 255.0) ** exponent + 0.5), 0), 255)) for v in range(256)]


TO_LINEAR = power_curve(1.8)
FROM_LINEAR = power_curve(1 / 1.8)


def add_ink(ink, c):
    """Coverage c over ink: summed, capped at full ink."""
    return min(255, ink + c)


def add_ink_light_linear(ink, c):
    """Black at coverage c over the grey of ink, interpolated in light-linear terms."""
    if c >= 255:
        return 255
    under = TO_LINEAR[255 - ink]
    mixed = under + ((c * (TO_LINEAR[0] - under)) >> 8)
    return 255 - FROM_LINEAR[min(max(mixed, 0), 255)]


def main():
    blend = add_ink_light_linear if "--light-linear" in sys.argv[1:] else add_ink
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
                draw_glyph(face, ch, pen + offset, baseline, ink, blend)
        pen += width
    print_ink("text field", "make_text_field_reference.py", ink)


def draw_glyph(face, ch, x, y, ink, blend=add_ink):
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
                if c:
                    ink[py][px] = blend(ink[py][px], c)


def print_ink(what, script, ink):
    print("# FreeType's rendering of the %s: ink (0 white .. 255 black) per pixel." % what)
    print("# Written by %s." % script)
    print(len(ink[0]), len(ink))
    for row in ink:
        print("".join("%02x" % v for v in row))


if __name__ == "__main__":
    main()
