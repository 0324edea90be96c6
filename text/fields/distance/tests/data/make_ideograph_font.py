#!/usr/bin/env python3
"""Writes ideograph.ttf: a font of two glyphs whose stems stem fitting moves, U+4E09 (three
horizontal bars) and U+3057 (a Hiragana letter drawn as a vertical and a horizontal bar), plus
"A" for a character of another script.

    python3 make_ideograph_font.py ideograph.ttf
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def bars(rectangles):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in rectangles:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def main(path):
    builder = FontBuilder(1000, isTTF=True)
    names = [".notdef", "three", "shi", "A"]
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x4E09: "three", 0x3057: "shi", 0x41: "A"})
    glyphs = {
        ".notdef": bars([(100, 0, 500, 700)]),
        "three": bars([(120, 90, 880, 147), (200, 400, 800, 457), (80, 713, 920, 770)]),
        "shi": bars([(300, 100, 357, 800), (300, 100, 800, 157)]),
        "A": bars([(100, 0, 170, 700), (100, 630, 500, 700)]),
    }
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (1000, glyphs[name].xMin if hasattr(glyphs[name], "xMin") else 0) for name in names})
    builder.setupHorizontalHeader(ascent=880, descent=-120)
    builder.setupNameTable({"familyName": "Glimt Ideograph Test", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120)
    builder.setupPost()
    builder.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
