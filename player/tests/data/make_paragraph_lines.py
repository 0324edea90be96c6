#!/usr/bin/env python3
"""Writes ParagraphLines.inc: a paragraph of Latin, Hebrew and Arabic in DejaVu Sans at 12 pixels
broken into lines 200 pixels wide by Pango, and each line's glyphs as HarfBuzz shapes its runs,
for the text-line paragraph test.

    /usr/bin/python3 player/tests/data/make_paragraph_lines.py > player/tests/data/ParagraphLines.inc

Pango gives the lines (their first character and length, in UTF-16 units) and each line's runs
in visual order with their bidi levels; hb-shape shapes each run's text in its direction and
gives the glyph ids and positions. Per line: the glyph ids in visual order and each glyph's x
from the line's start (the advances before it plus its own offset) in 21.11 fixed point, as
hb-shape at a font size of 12 x 2048 answers them.
"""
import json
import subprocess

from pango_dejavu import Pango, dejavu_layout

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WIDTH = 200
TEXT = ("The laboratory notebook lists \u05de\u05d9\u05dd water and \u0645\u0627\u0621 in three columns, "
        "then \u05e0\u05d7\u05d5\u05e9\u05ea copper and \u0646\u062d\u0627\u0633 beside the balance, "
        "and the \u05d2\u05d5\u05e4\u05e8\u05d9\u05ea sulfur with \u0643\u0628\u0631\u064a\u062a for the last test.")


def shape(text, rtl):
    out = subprocess.run(["hb-shape", "--font-size=%d" % (12 * 2048), "--no-glyph-names", "--output-format=json",
                          "--direction=" + ("rtl" if rtl else "ltr"), FONT, text],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def units(text):
    return len(text.encode("utf-16-le")) // 2


def lines():
    layout = dejavu_layout()
    layout.set_width(WIDTH * Pango.SCALE)
    layout.set_wrap(Pango.WrapMode.WORD)
    layout.set_text(TEXT, -1)
    data = TEXT.encode()
    for line in layout.get_lines_readonly():
        begin = units(data[:line.start_index].decode())
        length = units(data[line.start_index:line.start_index + line.length].decode())
        glyphs, x = [], 0
        for run in line.runs:
            item = run.item
            assert run.item.analysis.font.describe().get_family() == "DejaVu Sans"
            for g in shape(data[item.offset:item.offset + item.length].decode(), item.analysis.level & 1):
                glyphs.append((g["g"], x + g["dx"]))
                x += g["ax"]
        yield begin, length, glyphs


def main():
    print("// Written by make_paragraph_lines.py from Pango and hb-shape; do not edit.")
    escaped = "".join(c if ord(c) < 128 else "\\u%04x" % ord(c) for c in TEXT)
    print('const char16_t* const kParagraphText = u"%s";' % escaped)
    print("const ParagraphLineRow kParagraphLines[] = {")
    for begin, length, glyphs in lines():
        print("    { %d, %d, { %s }, { %s } }," % (begin, length, ", ".join(str(g) for g, _ in glyphs),
                                               ", ".join(str(x) for _, x in glyphs)))
    print("};")


if __name__ == "__main__":
    main()
