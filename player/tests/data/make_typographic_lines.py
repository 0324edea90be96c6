#!/usr/bin/env python3
"""Writes TypographicLines.inc: texts in DejaVu Sans at 20 pixels as HarfBuzz (hb-shape) shapes
them with the features an element format's kerning, ligature level and typographic case ask for,
for the text-line test of those settings; the first lines of words broken at a soft hyphen; and
digits in Noto Sans (which has old-style and proportional figures) with the digit settings.

    /usr/bin/python3 player/tests/data/make_typographic_lines.py > player/tests/data/TypographicLines.inc

Each row: the format property and value the test sets, the text, the text hb-shape is given
(the case already applied) with its features, and the glyph ids and x positions (21.11 fixed
point) of the one line.
"""
from glyph_pictures import shaped_line

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DIGITS_FONT = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"
SIZE = 20
# Property, value, text, text as shaped, hb-shape features.
ROWS = [
    ("kerning", "on", "AVA Tw", "AVA Tw", None),
    ("kerning", "off", "AVA Tw", "AVA Tw", "-kern"),
    ("ligatureLevel", "common", "fi ffl", "fi ffl", None),
    ("ligatureLevel", "none", "fi ffl", "fi ffl", "-liga,-clig"),
    ("typographicCase", "uppercase", "stra\u00dfe ok", "STRASSE OK", None),
    ("typographicCase", "lowercase", "Glimt LAB", "glimt lab", None),
]
# Rows whose first line, 100 pixels wide, ends at the soft hyphen: its text as shaped. The
# hyphen a soft hyphen becomes is not kerned to the letter before it.
HYPHENATED = [
    ("typographicCase", "uppercase", "extra\u00adordinary", "EXTRA-", "-kern[5]"),
    ("kerning", "off", "AVAVA\u00adVAVAVA", "AVAVA-", "-kern"),
]


# Digit case and width: Noto Sans draws tabular lining figures by default.
DIGITS = [
    ("digitCase", "default", "2019", "2019", None),
    ("digitCase", "lining", "2019", "2019", "lnum"),
    ("digitCase", "oldStyle", "2019", "2019", "onum"),
    ("digitWidth", "proportional", "2019", "2019", "pnum"),
    ("digitWidth", "tabular", "2019", "2019", "tnum"),
]


def escaped(text):
    return "".join(c if ord(c) < 128 else "\\u%04x" % ord(c) for c in text)


def print_table(name, rows, font=FONT):
    print("const TypographicLineRow %s[] = {" % name)
    for prop, value, text, as_shaped, features in rows:
        placed, _ = shaped_line(font, as_shaped, SIZE, features=features)
        glyphs, xs = [g for g, _, _ in placed], [x for _, x, _ in placed]
        print('    { "%s", "%s", u"%s", { %s }, { %s } },' % (prop, value, escaped(text), ", ".join(map(str, glyphs)),
                                                          ", ".join(map(str, xs))))
    print("};")


def main():
    print("// Written by make_typographic_lines.py from hb-shape; do not edit.")
    print_table("kTypographicLines", ROWS)
    print_table("kHyphenatedLines", HYPHENATED)
    print_table("kDigitLines", DIGITS, DIGITS_FONT)


if __name__ == "__main__":
    main()
