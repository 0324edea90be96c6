#!/usr/bin/env python3
"""Writes TextLineWidths.inc: the advances HarfBuzz gives each glyph of a few texts in DejaVu
Sans at 12 pixels, in 21.11 fixed point (2048 to the pixel), in visual order.

    /usr/bin/python3 player/tests/data/make_text_line_widths.py > player/tests/data/TextLineWidths.inc

hb-shape at a font size of 12 x 2048 answers advances in those units directly. Only texts whose
clusters are one glyph each are listed, so that a line's atoms and the glyphs pair one to one.
A kerned text is marked: the line splits a kerning pair's adjustment between the two atoms,
where HarfBuzz gives it all to the first glyph, so only its total width compares.
"""
import json
import subprocess

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXTS = [
    "Hello, wide world",
    "Typography: AVA",
    "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
    "\u0645\u0631\u062d\u0628\u0627",
]


def advances(text, features="+kern"):
    out = subprocess.run(["hb-shape", "--font-size=%d" % (12 * 2048), "--no-glyph-names", "--output-format=json",
                          "--features=" + features, FONT, text], check=True, capture_output=True, text=True).stdout
    glyphs = json.loads(out)
    clusters = [g["cl"] for g in glyphs]
    assert len(set(clusters)) == len(clusters) == len(text), text
    return [g["ax"] for g in glyphs]


def main():
    print("// Written by make_text_line_widths.py from hb-shape; do not edit.")
    for text in TEXTS:
        escaped = "".join(c if ord(c) < 128 else "\\u%04x" % ord(c) for c in text)
        kerned = advances(text) != advances(text, "-kern")
        print('{ u"%s", %s, { %s } },' % (escaped, "true" if kerned else "false", ", ".join(str(a) for a in advances(text))))


if __name__ == "__main__":
    main()
