#!/usr/bin/env python3
"""Writes EmbeddedCffLines.inc: the glyph ids and pen positions HarfBuzz (hb-shape) gives the
texts the text-engine movie lays out in its compact font, the font file
data/make_embedded_cff_font.py writes.

    /usr/bin/python3 player/tests/data/make_embedded_cff_lines.py FONT_FOLDER > player/tests/data/EmbeddedCffLines.inc

Positions are the layout engine's 21.11 fixed point: 2048 to the pixel.
"""
import os
import sys

from glyph_pictures import shaped_line

# Text and pixel size: the rows of the movie's program (scripts/TextEngine.gs).
LINES = [("Hello CFF world, AVA", 24), ("Hello", 24)]


def main():
    font = os.path.join(sys.argv[1], "lab_cff_sans.otf")
    print("// Written by data/make_embedded_cff_lines.py from hb-shape over lab_cff_sans.otf.")
    print("struct EmbeddedCffLineRow {\n    const char* text;\n    int32_t size;\n    std::vector<int32_t> glyphs;\n"
          "    std::vector<int32_t> xs;\n    int32_t width;\n};")
    print("static const EmbeddedCffLineRow kEmbeddedCffLines[] = {")
    for text, size in LINES:
        placed, width = shaped_line(font, text, size)
        glyphs, xs = [g for g, _, _ in placed], [x for _, x, _ in placed]
        print('    { "%s", %d, { %s }, { %s }, %d },' % (text, size, ", ".join(map(str, glyphs)), ", ".join(map(str, xs)), width))
    print("};")


if __name__ == "__main__":
    main()
