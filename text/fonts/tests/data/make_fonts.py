#!/usr/bin/env python3
"""Builds the small edge-case and malformed fonts of the font engine's tests with fontTools.

Usage: make_fonts.py OUTPUT_DIR

Each font is a TrueType font of a few square glyphs; variants replace a table with raw bytes or
patch the file after it is written. expectations.txt lists what the engine must answer, one
line each: "map FONT CODE GLYPH", "variation FONT CODE SELECTOR GLYPH", "kern FONT LEFT RIGHT
VALUE". The mappings come from fontTools' own reading of the written font where fontTools reads
the format, and from the tables as built here where it does not (cmap formats 8 and 10).
"""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_2, cmap_format_4, cmap_format_6, cmap_format_12, cmap_format_14
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
from fontTools.ttLib.tables import ttProgram

GLYPH_COUNT = 12
NAMES = [".notdef"] + ["g%d" % i for i in range(1, GLYPH_COUNT)]


def square(size, offset=50):
    pen = TTGlyphPen(None)
    pen.moveTo((offset, 0))
    pen.lineTo((offset, size))
    pen.lineTo((offset + size, size))
    pen.lineTo((offset + size, 0))
    pen.closePath()
    return pen.glyph()


def base_builder():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(NAMES)
    fb.setupCharacterMap({0x41 + i - 1: "g%d" % i for i in range(1, GLYPH_COUNT)})
    fb.setupGlyf({name: square(100 + 40 * i) for i, name in enumerate(NAMES)})
    fb.setupHorizontalMetrics({name: (700, 50) for name in NAMES})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Edge", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb


def save(font, out, name):
    path = os.path.join(out, name)
    font.save(path)
    return path


def raw_cmap(platform, encoding, subtable):
    return struct.pack(">HHHHI", 0, 1, platform, encoding, 12) + subtable


def format8(groups):
    body = struct.pack(">I", len(groups)) + b"".join(struct.pack(">III", *g) for g in groups)
    length = 12 + 8192 + len(body)
    return struct.pack(">HHII", 8, 0, length, 0) + bytes(8192) + body


def format10(start, glyphs):
    length = 20 + 2 * len(glyphs)
    return struct.pack(">HHIIII", 10, 0, length, 0, start, len(glyphs)) + b"".join(struct.pack(">H", g) for g in glyphs)


def with_raw_table(tag, data):
    table = DefaultTable(tag)
    table.data = data
    return table


def with_cmap_subtables(font, subtables):
    table = newTable("cmap")
    table.tableVersion = 0
    table.tables = subtables
    font["cmap"] = table


def subtable(cls, fmt, platform, encoding, mapping):
    st = cls(fmt)
    st.platformID = platform
    st.platEncID = encoding
    st.language = 0
    st.cmap = mapping
    return st


def patch(path, tag, patcher):
    """Rewrites the bytes of one table of a written font in place."""
    data = bytearray(open(path, "rb").read())
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        record = 12 + 16 * i
        if data[record:record + 4] == tag.encode("latin-1"):
            offset, length = struct.unpack(">II", data[record + 8:record + 16])
            patcher(data, record, offset, length)
    open(path, "wb").write(bytes(data))


def reload(path):
    return TTFont(path, recalcBBoxes=False, recalcTimestamp=False)


def main(out):
    os.makedirs(out, exist_ok=True)
    expectations = []
    order = {name: i for i, name in enumerate(NAMES)}

    def expect_cmap(name, font_path, platform, encoding):
        font = TTFont(font_path)
        st = font["cmap"].getcmap(platform, encoding)
        for code, glyph in sorted(st.cmap.items()):
            expectations.append("map %s %d %d" % (name, code, order[glyph]))

    # cmap format 2: single bytes and two-byte codes with a lead byte.
    fb = base_builder()
    mapping2 = {0x41: "g1", 0x42: "g2", 0x8140: "g3", 0x8141: "g4", 0x8145: "g5", 0x9F30: "g6"}
    with_cmap_subtables(fb.font, [subtable(cmap_format_2, 2, 3, 1, mapping2)])
    path = save(fb.font, out, "cmap2.ttf")
    expect_cmap("cmap2.ttf", path, 3, 1)
    expectations.append("map cmap2.ttf %d 0" % 0x8142)

    # cmap format 6: a trimmed table.
    fb = base_builder()
    with_cmap_subtables(fb.font, [subtable(cmap_format_6, 6, 3, 1, {0x30 + i: "g%d" % (1 + i % 10) for i in range(20)})])
    path = save(fb.font, out, "cmap6.ttf")
    expect_cmap("cmap6.ttf", path, 3, 1)
    expectations.append("map cmap6.ttf %d 0" % (0x30 + 20))

    # cmap format 8 (mixed 16 and 32-bit), raw: groups of (start, end, start glyph).
    fb = base_builder()
    groups8 = [(0x41, 0x43, 1), (0x10000, 0x10003, 4), (0x20010, 0x20010, 9)]
    fb.font["cmap"] = with_raw_table("cmap", raw_cmap(3, 10, format8(groups8)))
    save(fb.font, out, "cmap8.ttf")
    for start, end, glyph in groups8:
        for code in range(start, end + 1):
            expectations.append("map cmap8.ttf %d %d" % (code, glyph + code - start))
    expectations.append("map cmap8.ttf %d 0" % 0x10004)

    # cmap format 10 (trimmed array), raw.
    fb = base_builder()
    glyphs10 = [3, 0, 5, 7, 11]
    fb.font["cmap"] = with_raw_table("cmap", raw_cmap(3, 10, format10(0x1F600, glyphs10)))
    save(fb.font, out, "cmap10.ttf")
    for i, glyph in enumerate(glyphs10):
        expectations.append("map cmap10.ttf %d %d" % (0x1F600 + i, glyph))
    expectations.append("map cmap10.ttf %d 0" % (0x1F600 + len(glyphs10)))

    # cmap format 12 with Latin and supplementary-plane groups.
    fb = base_builder()
    mapping12 = {0x20 + i: "g%d" % (1 + i % 11) for i in range(10)}
    mapping12.update({0xE9: "g7", 0x1F600 + 0: "g8", 0x1F600 + 1: "g9", 0x1F610: "g10"})
    with_cmap_subtables(fb.font, [subtable(cmap_format_12, 12, 3, 10, mapping12)])
    path = save(fb.font, out, "cmap12.ttf")
    expect_cmap("cmap12.ttf", path, 3, 10)

    # cmap format 14 beside a format 4 subtable: default and non-default variation sequences.
    fb = base_builder()
    base4 = subtable(cmap_format_4, 4, 3, 1, {0x41: "g1", 0x42: "g2", 0x43: "g3"})
    uvs = cmap_format_14(14)
    uvs.platformID = 0
    uvs.platEncID = 5
    uvs.language = 0xFF
    uvs.cmap = {}
    uvs.uvsDict = {0xFE00: [(0x41, None), (0x42, "g9")], 0xE0100: [(0x43, "g10")]}
    with_cmap_subtables(fb.font, [uvs, base4])
    save(fb.font, out, "cmap14.ttf")
    expectations += [
        "variation cmap14.ttf %d %d 1" % (0x41, 0xFE00),
        "variation cmap14.ttf %d %d 9" % (0x42, 0xFE00),
        "variation cmap14.ttf %d %d 10" % (0x43, 0xE0100),
        "variation cmap14.ttf %d %d 0" % (0x43, 0xFE00),
        "variation cmap14.ttf %d %d 0" % (0x44, 0xFE00),
    ]

    # A cmap whose only subtable is Macintosh (1, 0): no usable subtable.
    fb = base_builder()
    with_cmap_subtables(fb.font, [subtable(cmap_format_6, 6, 1, 0, {0x41: "g1"})])
    save(fb.font, out, "cmap_mac_only.ttf")

    # kern format 2 (class-based): left classes for g1..g3, right classes for g4..g5.
    fb = base_builder()
    left_first, left_classes = 1, [0, 1, 1]
    right_first, right_classes = 4, [0, 1]
    values = [[0, -40], [25, -80]]
    header = 6
    body_header = 8
    left_offset = header + body_header
    right_offset = left_offset + 4 + 2 * len(left_classes)
    array_offset = right_offset + 4 + 2 * len(right_classes)
    row_width = 2 * len(right_classes)
    left = struct.pack(">HH", left_first, len(left_classes)) + b"".join(struct.pack(">H", array_offset + c * row_width) for c in left_classes)
    right = struct.pack(">HH", right_first, len(right_classes)) + b"".join(struct.pack(">H", 2 * c) for c in right_classes)
    array = b"".join(struct.pack(">h", v) for row in values for v in row)
    body = struct.pack(">HHHH", row_width, left_offset, right_offset, array_offset) + left + right + array
    subtable_bytes = struct.pack(">HHH", 0, header + len(body), 0x0201) + body
    fb.font["kern"] = with_raw_table("kern", struct.pack(">HH", 0, 1) + subtable_bytes)
    save(fb.font, out, "kern2.ttf")
    for l in range(0, 6):
        for r in range(0, 7):
            value = 0
            if left_first <= l < left_first + len(left_classes) and right_first <= r < right_first + len(right_classes):
                value = values[left_classes[l - left_first]][right_classes[r - right_first]]
            expectations.append("kern kern2.ttf %d %d %d" % (l, r, value))

    # Composites: g11 = g1 + g2 (depth 1); g10 -> g11 (depth 2); g9 with four components.
    def composite(components):
        glyph = Glyph()
        glyph.numberOfContours = -1
        glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax = 0, 0, 600, 600
        glyph.components = []
        for name, dx, dy in components:
            c = GlyphComponent()
            c.glyphName = name
            c.x, c.y = dx, dy
            c.flags = 0x4
            glyph.components.append(c)
        return glyph

    def composite_font(depth, elements, self_loop=False, name=None):
        fb = base_builder()
        glyf = fb.font["glyf"]
        glyf["g11"] = composite([("g1", 0, 0), ("g2", 300, 0)])
        glyf["g10"] = composite([("g11", 10, 10)])
        glyf["g9"] = composite([("g1", 0, 0), ("g2", 10, 0), ("g3", 20, 0), ("g4", 30, 0)])
        path = save(fb.font, out, name)
        font = reload(path)
        font["maxp"].maxComponentDepth = depth
        font["maxp"].maxComponentElements = elements
        if self_loop:
            font["glyf"]["g8"] = composite([("g8", 5, 0)])
        font.save(path)

    composite_font(2, 4, name="composite_ok.ttf")
    composite_font(1, 4, name="composite_deep.ttf")
    composite_font(2, 3, name="composite_many.ttf")
    composite_font(2, 4, self_loop=True, name="composite_loop.ttf")

    # maxp: a version 0.5 table in a TrueType font, and limits beyond what the engine accepts.
    fb = base_builder()
    path = save(fb.font, out, "maxp_short.ttf")
    font = reload(path)
    font["maxp"] = with_raw_table("maxp", struct.pack(">IH", 0x00005000, GLYPH_COUNT))
    font.save(path)
    fb = base_builder()
    path = save(fb.font, out, "maxp_huge.ttf")
    font = reload(path)
    font["maxp"].maxPoints = 65528
    font.save(path)

    # Bad offsets: a loca entry far beyond glyf (short format), and a table record pointing
    # beyond the end of the file.
    fb = base_builder()
    path = save(fb.font, out, "loca_beyond.ttf")
    font = reload(path)
    short = font["head"].indexToLocFormat == 0

    def bad_loca(data, record, offset, length):
        entry = offset + (2 * 3 if short else 4 * 3)
        if short:
            data[entry:entry + 2] = struct.pack(">H", 0xFFF0)
        else:
            data[entry:entry + 4] = struct.pack(">I", 0x7FFFFFF0)
    patch(path, "loca", bad_loca)
    fb = base_builder()
    path = save(fb.font, out, "table_beyond.ttf")

    def bad_record(data, record, offset, length):
        data[record + 8:record + 12] = struct.pack(">I", len(data) + 100)
    patch(path, "hmtx", bad_record)

    # Hinting programs: a glyph program that jumps back forever, one that runs ten million
    # instructions through LOOPCALL, recursion without end, and a font program that calls at
    # its top level.
    def hinted_font(name, glyph_program, font_program=b"", functions=0):
        fb = base_builder()
        path = save(fb.font, out, name)
        font = reload(path)
        program = ttProgram.Program()
        program.fromBytecode(glyph_program)
        font["glyf"]["g1"].program = program
        if font_program:
            fpgm = newTable("fpgm")
            fpgm.program = ttProgram.Program()
            fpgm.program.fromBytecode(font_program)
            font["fpgm"] = fpgm
        maxp = font["maxp"]
        maxp.maxFunctionDefs = functions
        maxp.maxStackElements = 16
        maxp.maxSizeOfInstructions = max(len(glyph_program), len(font_program))
        font.save(path)

    hinted_font("hint_jump_loop.ttf", bytes([0xB8, 0xFF, 0xFD, 0x1C]))
    # fpgm: PUSHB 0, FDEF, PUSHB 1, POP, ENDF; glyph: PUSHW 20000 32000, MUL, PUSHB 0, LOOPCALL.
    hinted_font("hint_budget.ttf", bytes([0xB9, 0x4E, 0x20, 0x7D, 0x00, 0x63, 0xB0, 0x00, 0x2A]),
                bytes([0xB0, 0x00, 0x2C, 0xB0, 0x01, 0x21, 0x2D]), functions=1)
    # fpgm: PUSHB 0, FDEF, PUSHB 0, CALL, ENDF; glyph: PUSHB 0, CALL.
    hinted_font("hint_recursion.ttf", bytes([0xB0, 0x00, 0x2B]), bytes([0xB0, 0x00, 0x2C, 0xB0, 0x00, 0x2B, 0x2D]), functions=1)
    # fpgm: PUSHB 0, CALL at the top level.
    hinted_font("hint_bad_font_program.ttf", bytes([0xB0, 0x00, 0x2E]), bytes([0xB0, 0x00, 0x2B]), functions=1)
    # A well-behaved program: MDAP[1] on point 1 (the top left corner) in y.
    hinted_font("hint_ok.ttf", bytes([0x00, 0xB0, 0x01, 0x2F]))

    # Name tables: version strings for the font-name check, and family names in several records.
    def named_font(name, records):
        fb = base_builder()
        table = fb.font["name"]
        table.names = []
        for string, name_id, platform, encoding, language in records:
            table.setName(string, name_id, platform, encoding, language)
        save(fb.font, out, name)

    version_cases = [
        ("names_version_a.ttf", "OTF 1.006;PS 1.004;Core 1.0.38;toferam.lib1.7.9073", 1),
        ("names_version_b.ttf", "OTF 1.006;PS 1.004;Core 1.0.41;toferam.lib1.7.9073", 1),
        ("names_version_plain.ttf", "Version 1.000 edge case", 0),
        ("names_version_cut.ttf", "OTF 1.0;PS 1.0;Core 1.0.2", 0),
        ("names_version_15.ttf", "OTF 1.0;PS 1.0;", 0),
    ]
    for file_name, version, answer in version_cases:
        named_font(file_name, [(version, 5, 1, 0, 0), ("Edge", 1, 3, 1, 0x409)])
        expectations.append("check %s %d" % (file_name, answer))
    named_font("names_family.ttf", [("Kante", 1, 3, 1, 0x407), ("Edge", 1, 3, 1, 0x409), ("Edge Mac", 1, 1, 0, 0)])
    expectations.append("family names_family.ttf Edge|Kante")
    # Python writes the Greek capital omega as 0xBD, which the engine reads as the Ohm sign.
    named_font("names_mac_only.ttf", [("Caf\u00e9 \u00a9 \u03a9", 1, 1, 0, 0)])
    expectations.append("family names_mac_only.ttf Caf\u00e9 \u00a9 \u2126")
    named_font("names_long.ttf", [("x" * 550, 1, 3, 1, 0x409), ("Short", 1, 3, 1, 0x407)])
    expectations.append("family names_long.ttf Short")

    # Mac OS Roman as Python reads it, for the bytes where the engine's table agrees with it:
    # 0xBD (Ohm sign) and 0xF0 (private use) are the engine's own, 0xDB is the euro sign in
    # Apple's current table and the currency sign in Python's.
    for byte in range(0x80, 0x100):
        if byte in (0xBD, 0xDB, 0xF0):
            continue
        expectations.append("macroman %d %d" % (byte, ord(bytes([byte]).decode("mac_roman"))))

    with open(os.path.join(out, "expectations.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(expectations) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
