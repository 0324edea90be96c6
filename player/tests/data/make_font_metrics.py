#!/usr/bin/env python3
"""Writes FontMetrics.inc: what ElementFormat.getFontMetrics should answer for a few DejaVu
faces and sizes, computed with fontTools from the font files fontconfig resolves.

    /usr/bin/python3 player/tests/data/make_font_metrics.py > player/tests/data/FontMetrics.inc

Line metrics come from the OS/2 typographic values (hhea when those are empty); without a
baseline table the ideographic edges are the ascent and descent lines, and the vertical axis
puts its roman baseline at minus the descender, so the em box spans the ascent plus the
descent in both directions. Script coordinates grow downward: positions above the baseline
are negative. Sub- and superscript offsets and scales are fractions of the em.
"""
import subprocess

from fontTools.ttLib import TTFont

# (font name list as a script writes it, weight, size, family fontconfig should resolve, style)
CASES = [
    ("DejaVu Sans", "normal", 12, "DejaVu Sans", "Book"),
    ("DejaVu Sans", "normal", 0, "DejaVu Sans", "Book"),
    ("DejaVu Sans", "bold", 30, "DejaVu Sans", "Bold"),
    ("DejaVu Serif", "normal", 20, "DejaVu Serif", "Book"),
    ("No Such Face , DejaVu Sans Mono", "normal", 16, "DejaVu Sans Mono", "Book"),
]


def font_file(family, style):
    return subprocess.run(["fc-match", "-f", "%{file}", "%s:style=%s" % (family, style)],
                          check=True, capture_output=True, text=True).stdout


def metrics(path, size):
    font = TTFont(path)
    em = font["head"].unitsPerEm
    os2, hhea, post = font["OS/2"], font["hhea"], font["post"]
    if os2.sTypoAscender > os2.sTypoDescender:
        ascender, descender, line_gap = os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap
        if hhea.descent < 0 and descender >= 1:
            descender = -descender
    else:
        ascender, descender, line_gap = hhea.ascent, hhea.descent, hhea.lineGap
    top = ascender - descender
    return [0.0, -size * ascender / em, size * top / em, size * top / em,
            -size * os2.yStrikeoutPosition / em, size * os2.yStrikeoutSize / em,
            -size * post.underlinePosition / em, size * post.underlineThickness / em,
            os2.ySubscriptYOffset / em, os2.ySubscriptYSize / em,
            -os2.ySuperscriptYOffset / em, os2.ySuperscriptYSize / em,
            size * line_gap / em]


def main():
    print("// Written by make_font_metrics.py from the DejaVu font files with fontTools; do not edit.")
    print("// name list, weight, size, then emBox x, y, width, height, strikethrough offset and")
    print("// thickness, underline offset and thickness, subscript offset and scale, superscript")
    print("// offset and scale, line gap.")
    for names, weight, size, family, style in CASES:
        values = metrics(font_file(family, style), size)
        print('{ "%s", "%s", %d, { %s } },' % (names, weight, size, ", ".join(repr(float(v)) for v in values)))


if __name__ == "__main__":
    main()
