#!/usr/bin/env python3
"""Writes lab_cff_sans.otf: an OpenType font with CFF outlines for the text-engine movie's
embedded font, made from the glyphs of DejaVu Sans that its lines show, widened by a quarter
(so that a line drawn in the machine's DejaVu Sans instead does not match), under the family
name "Lab CFF Sans".

    /usr/bin/python3 make_embedded_cff_font.py OUTPUT_FOLDER

Needs python3-fonttools and fontconfig's fc-match (DejaVu from fonts-dejavu-core).
"""
import os
import subprocess
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

TEXT = "Hello CFF world, AVA 0123456789"
WIDEN = 1.25
FAMILY = "Lab CFF Sans"


def build(path):
    source = TTFont(path)
    cmap = source.getBestCmap()
    characters = sorted(set(TEXT))
    names = list(dict.fromkeys([".notdef"] + [cmap[ord(c)] for c in characters]))
    glyphs = source.getGlyphSet()
    charstrings, advances, bearings = {}, {}, {}
    for name in names:
        advance = round(source["hmtx"][name][0] * WIDEN)
        pen = T2CharStringPen(advance, glyphs)
        glyphs[name].draw(TransformPen(pen, (WIDEN, 0, 0, 1, 0, 0)))
        charstrings[name] = pen.getCharString()
        box = BoundsPen(glyphs)
        glyphs[name].draw(TransformPen(box, (WIDEN, 0, 0, 1, 0, 0)))
        bounds = box.bounds
        advances[name] = advance
        bearings[name] = round(bounds[0]) if bounds else 0
    builder = FontBuilder(source["head"].unitsPerEm, isTTF=False)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({ord(c): cmap[ord(c)] for c in characters})
    builder.setupCFF("LabCFFSans", {"FullName": FAMILY}, charstrings, {})
    builder.setupHorizontalMetrics({name: (advances[name], bearings[name]) for name in names})
    builder.setupHorizontalHeader(ascent=source["hhea"].ascent, descent=source["hhea"].descent)
    builder.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    metrics = source["OS/2"]
    builder.setupOS2(sTypoAscender=metrics.sTypoAscender, sTypoDescender=metrics.sTypoDescender,
                     sTypoLineGap=metrics.sTypoLineGap, usWinAscent=metrics.usWinAscent,
                     usWinDescent=metrics.usWinDescent, yStrikeoutSize=metrics.yStrikeoutSize,
                     yStrikeoutPosition=metrics.yStrikeoutPosition)
    builder.setupPost(underlinePosition=source["post"].underlinePosition,
                      underlineThickness=source["post"].underlineThickness)
    return builder.font


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:style=Book"], check=True,
                          capture_output=True, text=True).stdout
    build(path).save(os.path.join(folder, "lab_cff_sans.otf"))


if __name__ == "__main__":
    main()
