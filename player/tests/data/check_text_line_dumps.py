#!/usr/bin/env python3
"""Reads the reviewed text-line dumps back with Python's XML parser (CTest player.text_line_dumps)
and checks what they say against their sources: the compact font's name as the movie gives it
(quotes, ampersand and angle brackets included), its glyphs against hb-shape over the font file
data/make_embedded_cff_font.py writes, and an inline graphic's child index.

    /usr/bin/python3 check_text_line_dumps.py DUMP_FOLDER FONT_FOLDER
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

from glyph_pictures import shaped

FONT_NAME = "Lab & <\"CFF\"> 'Sans'"


def fixed(text):
    return round(float(text) * 2048)


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def main():
    dumps, fonts = sys.argv[1], sys.argv[2]
    failures = []
    line = ElementTree.parse(os.path.join(dumps, "embedded_cff_line.xml")).getroot()
    glyphs = line.findall("./elements/glyph")
    expected = [(g, x) for g, x, _ in shaped(os.path.join(fonts, "lab_cff_sans.otf"), "Hello CFF world, AVA", 24)]
    check(len(glyphs) == len(expected), "embedded line: %d glyphs, hb-shape %d" % (len(glyphs), len(expected)), failures)
    for k, (glyph, (gid, x)) in enumerate(zip(glyphs, expected)):
        check(glyph.get("fontName") == FONT_NAME, "glyph %d: font name %r" % (k, glyph.get("fontName")), failures)
        check(glyph.get("isEmbedded") == "y", "glyph %d: not embedded" % k, failures)
        check(int(glyph.get("gid")) == gid, "glyph %d: gid %s, hb-shape %d" % (k, glyph.get("gid"), gid), failures)
        check(abs(fixed(glyph.get("x")) - x) <= 2, "glyph %d: x %s, hb-shape %d/2048" % (k, glyph.get("x"), x), failures)
    clusters = line.findall("./clusters/cluster")
    check(len(clusters) == len(expected), "embedded line: %d clusters" % len(clusters), failures)

    graphic_line = ElementTree.parse(os.path.join(dumps, "graphic_line.xml")).getroot()
    graphics = graphic_line.findall("./elements/graphic")
    check(len(graphics) == 1 and graphics[0].get("child") == "0", "graphic line: %r" % [g.attrib for g in graphics], failures)
    names = {glyph.get("fontName") for glyph in graphic_line.iter("glyph")}
    check(names == {"DejaVu Sans"}, "graphic line fonts: %r" % names, failures)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
