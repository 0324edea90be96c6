#!/usr/bin/env python3
"""Static texts in classic glyph-shape fonts made from DejaVu Sans, and FreeType's rendering of
them.

    /usr/bin/python3 make_static_text.py OUTPUT_FOLDER
        writes static_text_fonts.mvs, included by movies/static_text.mvs: three fonts holding the
        glyphs of TEXT as glyph shapes (a version-3 font in units of 20480 to the em, a version-2
        and a version-1 font in units of 1024), and one static text in each, TEXT at 24 pixels
        with DejaVu's advances in whole twips
    /usr/bin/python3 make_static_text.py --reference > static_text_reference.txt
        FreeType's unhinted rendering of the three texts as movies/static_text.mvs places them
    /usr/bin/python3 make_static_text.py --field-reference > shape_font_field_reference.txt
        FreeType's rendering of the field of movies/shape_font_text_field.mvs, laid out by the
        rules of a field in a font of glyph shapes: the text rectangle 40 twips inside the field's
        bounds, each advance the font's (in units of 20480 to the em) times the height over the
        em in whole twips, the baseline the rectangle's top plus the font's ascent likewise
    /usr/bin/python3 make_static_text.py --cells > static_text_cells.txt
        the cell of each glyph of the version-3 and version-2 rows as movies/static_text.mvs
        places them, in the stage's twips: from the pen to the pen plus the font's advance, from
        the font's ascent above the baseline to its descent below, each scaled by the height
        over the em

Needs python3-freetype, python3-fonttools and fontconfig's fc-match (fonts-dejavu-core).
"""
import os
import subprocess
import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

import make_text_field_reference

TEXT = "Hello world"
HEIGHT = 480
BASELINE = 480
WIDTH_PX, HEIGHT_PX = 320, 100
PLACE_X = 200
ROWS = [(3, 20480, 100), (2, 1024, 700), (1, 1024, 1300)]


def dejavu_path():
    return subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:style=Book"], check=True,
                          capture_output=True, text=True).stdout


class GlyphShapePen(BasePen):
    """A glyph's contours as movie-writer shape statements, y pointing down."""

    def __init__(self, glyph_set, scale):
        super().__init__(glyph_set)
        self.scale = scale
        self.lines = []
        self.start = None
        self.current = None
        self.first = True

    def point(self, pt):
        return (int(round(pt[0] * self.scale)), int(round(-pt[1] * self.scale)))

    def _moveTo(self, pt):
        p = self.point(pt)
        self.lines.append("style move=%d,%d fill0=1" % p if self.first else "move %d %d" % p)
        self.first = False
        self.start = self.current = p

    def _lineTo(self, pt):
        p = self.point(pt)
        if p != self.current:
            self.lines.append("lineto %d %d" % p)
        self.current = p

    def _qCurveToOne(self, pt1, pt2):
        c, p = self.point(pt1), self.point(pt2)
        self.lines.append("curveto %d %d %d %d" % (c + p))
        self.current = p

    def _closePath(self):
        if self.current != self.start:
            self.lines.append("lineto %d %d" % self.start)
        self.current = self.start


def laid_out_text(font):
    """The text's characters with their glyphs' advances in twips at HEIGHT."""
    cmap = font.getBestCmap()
    units = font["head"].unitsPerEm
    return [(ch, cmap[ord(ch)], int(round(font["hmtx"][cmap[ord(ch)]][0] * HEIGHT / units))) for ch in TEXT]


def write_sources(folder):
    font = TTFont(dejavu_path())
    glyph_set = font.getGlyphSet()
    units = font["head"].unitsPerEm
    laid = laid_out_text(font)
    codes = sorted({ord(ch) for ch in TEXT})
    cmap = font.getBestCmap()
    out = ["# Written by make_static_text.py from DejaVu Sans."]
    for number, (version, em, _) in enumerate(ROWS):
        font_id, text_id = 10 + number, 20 + number
        scale = em / units
        ascent = int(round(font["hhea"].ascent * scale))
        descent = int(round(-font["hhea"].descent * scale))
        out.append('font %d version=%d name="Shape Sans %d" layout ascent=%d descent=%d leading=0'
                   % (font_id, version, version, ascent, descent))
        for code in codes:
            name = cmap[code]
            pen = GlyphShapePen(glyph_set, scale)
            glyph_set[name].draw(pen)
            out.append("glyph %d advance=%d" % (code, int(round(font["hmtx"][name][0] * scale))))
            out.extend("  " + line for line in pen.lines)
            out.append("end")
        out.append("end")
        glyphs = ",".join(str(codes.index(ord(ch))) for ch, _, _ in laid)
        advances = ",".join(str(advance) for _, _, advance in laid)
        width = sum(advance for _, _, advance in laid)
        out.append("text %d font=%d height=%d color=#000000 x=0 y=%d glyphs=%s advances=%s bounds=%d,%d,%d,%d"
                   % (text_id, font_id, HEIGHT, BASELINE, glyphs, advances, -40, BASELINE - HEIGHT - 40, width + 40,
                      BASELINE + HEIGHT // 4 + 40))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "static_text_fonts.mvs"), "w") as f:
        f.write("\n".join(out) + "\n")


def write_reference():
    import freetype
    font = TTFont(dejavu_path())
    laid = laid_out_text(font)
    face = freetype.Face(dejavu_path())
    face.set_pixel_sizes(0, HEIGHT // 20)
    ink = [[0] * WIDTH_PX for _ in range(HEIGHT_PX)]
    for _, _, place_y in ROWS:
        pen = PLACE_X
        for ch, _, advance in laid:
            if ch != " ":
                make_text_field_reference.draw_glyph(face, ch, pen / 20, (place_y + BASELINE) / 20, ink)
            pen += advance
    make_text_field_reference.print_ink("static texts", "make_static_text.py --reference", ink)


def write_field_reference():
    import freetype
    font = TTFont(dejavu_path())
    cmap = font.getBestCmap()
    scale = 20480 // font["head"].unitsPerEm
    ascent = HEIGHT * int(round(font["hhea"].ascent * scale)) // 20480
    face = freetype.Face(dejavu_path())
    face.set_pixel_sizes(0, HEIGHT // 20)
    width, height = 320, 60
    place_x, place_y, inset = 200, 100, 40
    ink = [[0] * width for _ in range(height)]
    pen = place_x + inset
    for ch in TEXT:
        if ch != " ":
            make_text_field_reference.draw_glyph(face, ch, pen / 20, (place_y + inset + ascent) / 20, ink)
        pen += HEIGHT * int(round(font["hmtx"][cmap[ord(ch)]][0] * scale)) // 20480
    make_text_field_reference.print_ink("field in a font of glyph shapes", "make_static_text.py --field-reference", ink)


def write_cells():
    font = TTFont(dejavu_path())
    units = font["head"].unitsPerEm
    cmap = font.getBestCmap()
    laid = laid_out_text(font)
    print("# The glyph cells of movies/static_text.mvs (make_static_text.py --cells): version, index,")
    print("# character, left, right, top, bottom in the stage's twips.")
    for version, em, place_y in ROWS:
        if version == 1:
            continue
        scale = em / units
        ascent = int(round(font["hhea"].ascent * scale))
        descent = int(round(-font["hhea"].descent * scale))
        pen = 0
        for index, (ch, name, advance) in enumerate(laid):
            font_advance = int(round(font["hmtx"][cmap[ord(ch)]][0] * scale))
            size = HEIGHT / em
            print("%d %d %s %.2f %.2f %.2f %.2f" % (version, index, "space" if ch == " " else ch, PLACE_X + pen,
                  PLACE_X + pen + font_advance * size, place_y + BASELINE - ascent * size,
                  place_y + BASELINE + descent * size))
            pen += advance


if __name__ == "__main__":
    if sys.argv[1:] == ["--reference"]:
        write_reference()
    elif sys.argv[1:] == ["--cells"]:
        write_cells()
    elif sys.argv[1:] == ["--field-reference"]:
        write_field_reference()
    else:
        write_sources(sys.argv[1])
