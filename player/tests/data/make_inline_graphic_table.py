#!/usr/bin/env python3
"""Writes InlineGraphicLines.inc: where Pango puts inline shapes in a line of DejaVu Sans at 12
pixels, for the text-line graphic test.

    /usr/bin/python3 player/tests/data/make_inline_graphic_table.py > player/tests/data/InlineGraphicLines.inc

Each "|" of a text is an inline object of the given width and height standing on the baseline
(a Pango shape attribute whose logical rectangle is the object's box). Per row: the x of each
object from the line's start and the line's logical width, both in 21.11 fixed point (2048 to
the pixel), and the line's ascent with the objects (Pango's baseline) in pixels. Glyph
positions are not rounded, so the widths are HarfBuzz's advances.
"""
from pango_dejavu import Pango, dejavu_layout

ROWS = [
    ("Hello |world", [(30, 40)]),
    ("|ab", [(10, 5)]),
    ("ab|", [(7.5, 3)]),
    ("Hi|there|!", [(12, 6), (20.25, 18)]),
    ("A||V", [(4, 4), (6, 30)]),
]


def measure(text, sizes):
    layout = dejavu_layout()
    full = text.replace("|", "\ufffc")
    layout.set_text(full, -1)
    attributes = Pango.AttrList()
    starts = []
    for k, (width, height) in enumerate(sizes):
        at = full.index("\ufffc", starts[-1] + 1 if starts else 0)
        starts.append(at)
        rect = Pango.Rectangle()
        rect.x, rect.y = 0, -int(height * Pango.SCALE)
        rect.width, rect.height = int(width * Pango.SCALE), int(height * Pango.SCALE)
        shape = Pango.attr_shape_new(rect, rect)
        shape.start_index = len(full[:at].encode())
        shape.end_index = shape.start_index + len("\ufffc".encode())
        attributes.insert(shape)
    layout.set_attributes(attributes)
    xs = [layout.index_to_pos(len(full[:at].encode())).x * 2048 // Pango.SCALE for at in starts]
    _, logical = layout.get_extents()
    return xs, logical.width * 2048 // Pango.SCALE, layout.get_baseline() / Pango.SCALE


def main():
    print("// Written by make_inline_graphic_table.py from Pango; do not edit.")
    for text, sizes in ROWS:
        xs, width, ascent = measure(text, sizes)
        print('{ "%s", { %s }, { %s }, %d, %r },' % (text, ", ".join("{ %r, %r }" % (float(w), float(h)) for w, h in sizes),
                                                   ", ".join(str(x) for x in xs), width, ascent))


if __name__ == "__main__":
    main()
