#!/usr/bin/env python3
"""Writes embedded_sans.ttf: the glyphs of DejaVu Sans that the embedded-font text field shows,
widened by half, under the family name "Embedded Sans", so that a field drawn in the machine's
DejaVu Sans instead of the movie's font does not match.

    /usr/bin/python3 make_embedded_font.py OUTPUT_FOLDER

Needs python3-fonttools and fontconfig's fc-match (DejaVu from fonts-dejavu-core).
"""
import os
import subprocess
import sys

from fontTools import subset
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

TEXT = "Hello world"
WIDEN = 1.5
FAMILY = "Embedded Sans"


def build():
    path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:style=Book"], check=True,
                          capture_output=True, text=True).stdout
    font = TTFont(path)
    options = subset.Options()
    options.name_IDs = []
    options.layout_features = []
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=TEXT)
    subsetter.subset(font)
    glyphs = font.getGlyphSet()
    glyf = font["glyf"]
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(glyphs)
        glyphs[name].draw(TransformPen(pen, (WIDEN, 0, 0, 1, 0, 0)))
        glyf[name] = pen.glyph()
        advance, _ = font["hmtx"][name]
        glyf[name].recalcBounds(glyf)
        font["hmtx"][name] = (round(advance * WIDEN), getattr(glyf[name], "xMin", 0))
    names = font["name"]
    names.names = []
    for number, value in ((1, FAMILY), (2, "Regular"), (4, FAMILY), (6, "EmbeddedSans")):
        names.setName(value, number, 3, 1, 0x409)
    return font


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    build().save(os.path.join(folder, "embedded_sans.ttf"))


if __name__ == "__main__":
    main()
