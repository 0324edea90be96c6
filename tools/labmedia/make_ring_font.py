#!/usr/bin/env python3
"""Makes the laboratory's formula font: DejaVu Sans cut down to the characters formulas and
labels use, plus twelve glyphs that draw a ring compound's structure in one character.

    make_ring_font.py --base DejaVuSans.ttf --out AlembraFormula.ttf

Each ring glyph is a hexagon (with the aromatic circle, except cyclohexane) and its
substituents written with the base font's own letters, bonded to the ring's corners. The ring
sits on the baseline; a glyph with substituents is wider and taller, which is why the
laboratory sets those in a larger size.
"""

import argparse
import math
import sys

from fontTools import subset
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILY = "Alembra Formula"

# Characters kept from the base font: Latin text, the degree and multiplication signs,
# sub- and superscripts, arrows and the minus sign of reaction formulas.
KEPT = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + list(range(0x2070, 0x20A0))
        + list(range(0x2190, 0x2200)) + [0x2103, 0x2212, 0x2022, 0x2026, 0x2013, 0x2014])

# The substituents around the ring: (corner, label); corner 0 is the top, counted clockwise.
# A digit of a label is written as a subscript.
RINGS = {
    0x23E3: ("benzene", True, []),
    0x23E4: ("bromobenzene", True, [(0, "Br")]),
    0x23E8: ("chlorobenzene", True, [(0, "Cl")]),
    0x23E5: ("benzenesulfonic", True, [(0, "SO3H")]),
    0x23E6: ("nitrobenzene", True, [(0, "NO2")]),
    0x23E7: ("cyclohexane", False, []),
    0x23F4: ("phenol", True, [(0, "OH")]),
    0x23F5: ("phenolate", True, [(0, "ONa")]),
    0x23F6: ("toluene", True, [(0, "CH3")]),
    0x23F7: ("tribromophenol", True, [(0, "OH"), (1, "Br"), (5, "Br"), (3, "Br")]),
    0x23F8: ("picric", True, [(0, "OH"), (1, "NO2"), (5, "O2N"), (3, "NO2")]),
    0x23F9: ("trinitrotoluene", True, [(0, "CH3"), (1, "NO2"), (5, "O2N"), (3, "NO2")]),
}

RADIUS = 520          # the ring's corners from its centre, font units
STROKE = 64           # line width of rings and bonds
BOND = 300            # length of a bond from a corner
LABEL_SIZE = 0.55     # labels against the base font's size
SUB_SIZE = 0.6        # a subscript digit against its label


def polygon(pen, points):
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def ring_outline(pen, centre, radius, sides, width, phase):
    """A stroked closed polygon: its outer edge clockwise, the inner one anticlockwise."""
    cx, cy = centre
    outer = radius + width / 2
    inner = radius - width / 2
    # Half the stroke measured along the corner's bisector.
    scale = 1 / math.cos(math.pi / sides) if sides < 24 else 1
    def corners(r):
        return [(round(cx + r * scale * math.sin(phase - 2 * math.pi * k / sides)),
                 round(cy + r * scale * math.cos(phase - 2 * math.pi * k / sides))) for k in range(sides)]
    polygon(pen, list(reversed(corners(outer))))
    polygon(pen, corners(inner))


def bar(pen, start, end, width):
    """A straight stroke from start to end, clockwise."""
    (x0, y0), (x1, y1) = start, end
    length = math.hypot(x1 - x0, y1 - y0) or 1
    nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
    points = [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]
    points = [(round(x), round(y)) for x, y in points]
    # Clockwise in a y-up system: the signed area is negative.
    area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1]))
    polygon(pen, points if area < 0 else list(reversed(points)))


def label_width(glyphs, cmap, text, size):
    width = 0
    for ch in text:
        scale = size * (SUB_SIZE if ch.isdigit() else 1)
        width += glyphs[cmap[ord(ch)]].width * scale
    return width


def draw_label(pen, glyphs, cmap, text, size, x, y):
    """The label with its left end at x and its baseline at y; digits as subscripts."""
    for ch in text:
        sub = ch.isdigit()
        scale = size * (SUB_SIZE if sub else 1)
        glyph = glyphs[cmap[ord(ch)]]
        recording = DecomposingRecordingPen(glyphs)
        glyph.draw(recording)
        recording.replay(TransformPen(pen, (scale, 0, 0, scale, x, y - (180 * size if sub else 0))))
        x += glyph.width * scale


def ring_glyph(glyphs, cmap, aromatic, groups):
    pen = TTGlyphPen(None)
    cap = 1460 * LABEL_SIZE
    # Room below the ring for a label at its lowest corner.
    bottom = any(corner == 3 for corner, _ in groups)
    cx = 0
    cy = RADIUS + STROKE + (BOND + cap + 40 if bottom else 0) + 40
    # Corners of a hexagon with a corner at the top, clockwise.
    corner_at = [(cx + RADIUS * math.sin(math.pi * k / 3), cy + RADIUS * math.cos(math.pi * k / 3)) for k in range(6)]
    ring_outline(pen, (cx, cy), RADIUS, 6, STROKE, 0.0)
    if aromatic:
        ring_outline(pen, (cx, cy), RADIUS * 0.58, 32, STROKE * 0.8, 0.0)
    left, right = -RADIUS - STROKE, RADIUS + STROKE
    for corner, text in groups:
        x0, y0 = corner_at[corner]
        ux, uy = (x0 - cx) / RADIUS, (y0 - cy) / RADIUS
        x1, y1 = x0 + ux * BOND, y0 + uy * BOND
        bar(pen, (x0, y0), (x1, y1), STROKE)
        width = label_width(glyphs, cmap, text, LABEL_SIZE)
        if corner == 0:
            lx, ly = x1 - width / 2, y1 + 40
        elif corner == 3:
            lx, ly = x1 - width / 2, y1 - cap - 40
        elif ux > 0:
            lx, ly = x1 + 30, y1 - cap / 2
        else:
            lx, ly = x1 - 30 - width, y1 - cap / 2
        draw_label(pen, glyphs, cmap, text, LABEL_SIZE, lx, ly)
        left, right = min(left, lx), max(right, lx + width)
    return pen.glyph(), left, right


def build(base_path, out_path):
    font = TTFont(base_path)
    options = subset.Options()
    options.hinting = False
    options.layout_features = []
    options.name_IDs = []
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=KEPT)
    subsetter.subset(font)

    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    made = {}
    for code, (name, aromatic, groups) in RINGS.items():
        glyph, left, right = ring_glyph(glyphs, cmap, aromatic, groups)
        # Shift the drawing so that its left edge sits at a small side bearing.
        bearing = 60
        shifted = TTGlyphPen(None)
        glyph.draw(TransformPen(shifted, (1, 0, 0, 1, bearing - left, 0)), glyf)
        made[f"ring.{name}"] = (code, shifted.glyph(), round(right - left + 2 * bearing))
    for glyph_name, (code, glyph, advance) in made.items():
        order.append(glyph_name)
        glyf.glyphs[glyph_name] = glyph
        glyph.recalcBounds(glyf)
        hmtx.metrics[glyph_name] = (advance, glyph.xMin if glyph.numberOfContours else 0)
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    for table in font["cmap"].tables:
        if table.isUnicode():
            for glyph_name, (code, _, _) in made.items():
                if table.format in (4, 12) or code < 0x10000:
                    table.cmap[code] = glyph_name
    font["maxp"].numGlyphs = len(order)
    name = font["name"]
    name.names = []
    for ident, text in ((1, FAMILY), (2, "Regular"), (3, FAMILY + " Regular"), (4, FAMILY + " Regular"),
                        (5, "Version 1.0"), (6, FAMILY.replace(" ", "") + "-Regular")):
        name.setName(text, ident, 3, 1, 0x409)
        name.setName(text, ident, 1, 0, 0)
    if "post" in font:
        font["post"].formatType = 2.0
        font["post"].extraNames = []
        font["post"].mapping = {}
    font.save(out_path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--base", default="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)
    build(args.base, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
