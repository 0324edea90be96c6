#!/usr/bin/env python3
"""Writes the seed corpora of the font engine's fuzz targets.

Usage: make_seeds.py OUTPUT_DIR

sfnt/: the edge-case fonts of the tests and a few installed fonts (whole files).
cff/: the CFF tables of installed OpenType fonts.
Inputs that once found faults (fuzz/regressions, named by target) are added to their corpus.

layout/: the layout test fonts and small subsets of installed fonts that keep their GSUB,
GPOS and GDEF tables.

truetype/: font program and glyph programs of an installed TrueType font, in the truetype
fuzzer's input form: a 16-bit big-endian font program length, the font program, then the
glyph program.
"""
import os
import shutil
import struct
import subprocess
import sys

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
TRUETYPE = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"]
OPENTYPE = ["/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"]


def subset(path, out, text):
    """A small subset of an installed font, so that seeds stay within the fuzzers' input limit."""
    from fontTools import subset as subsetter
    options = subsetter.Options()
    options.layout_features = []
    options.hinting = True
    font = TTFont(path)
    s = subsetter.Subsetter(options)
    s.populate(text=text)
    s.subset(font)
    font.save(out)


def layout_subset(path, out, text):
    """A subset that keeps every layout feature, so that the layout fuzzer starts from real lookups."""
    from fontTools import subset as subsetter
    options = subsetter.Options()
    options.layout_features = ["*"]
    options.hinting = False
    options.notdef_outline = True
    font = TTFont(path)
    s = subsetter.Subsetter(options)
    s.populate(text=text)
    s.subset(font)
    font.save(out)


def main(out):
    for kind in ("sfnt", "cff", "truetype", "layout"):
        os.makedirs(os.path.join(out, kind), exist_ok=True)
    regressions = os.path.join(HERE, "regressions")
    for name in sorted(os.listdir(regressions)):
        kind = name.split("-")[0]
        if kind in ("sfnt", "cff", "truetype", "layout"):
            shutil.copy(os.path.join(regressions, name), os.path.join(out, kind, name))
    subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "data", "make_fonts.py"), os.path.join(out, "sfnt")], check=True)
    os.remove(os.path.join(out, "sfnt", "expectations.txt"))
    # Ten million instructions per glyph would make every run of this seed's mutations slow;
    # the budget is fuzzed by the truetype target with a smaller limit.
    os.remove(os.path.join(out, "sfnt", "hint_budget.ttf"))
    subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "data", "make_layout_fonts.py"), os.path.join(out, "layout")], check=True)
    layout_text = "office affluent AVATAR q\u0303 \u0644\u0627 \u0628\u0650\u0633\u0645 \u0e19\u0e49\u0e33"
    noto = "/usr/share/fonts/truetype/noto/"
    layout_text += " \u0930\u094d\u0915\u093f\u0902 \u0915\u094d\u0937"
    for path in TRUETYPE + [noto + "NotoSansThai-Regular.ttf", noto + "NotoSansDevanagari-Regular.ttf"]:
        if os.path.exists(path):
            name = os.path.splitext(os.path.basename(path))[0]
            layout_subset(path, os.path.join(out, "layout", name + "-layout.ttf"), layout_text)
    for path in TRUETYPE + OPENTYPE:
        if not os.path.exists(path):
            continue
        name = os.path.splitext(os.path.basename(path))[0]
        subset(path, os.path.join(out, "sfnt", name + "-subset.ttf"), "Aga&")
        font = TTFont(path)
        if "CFF " in font:
            small = TTFont(os.path.join(out, "sfnt", name + "-subset.ttf"))
            with open(os.path.join(out, "cff", name + ".cff"), "wb") as f:
                f.write(small.reader["CFF "])
        if "fpgm" in font:
            fpgm = font["fpgm"].program.getBytecode()
            glyf = font["glyf"]
            for glyph in ("A", "a", "g", "ampersand", "eacute"):
                if glyph not in glyf:
                    continue
                program = glyf[glyph].program.getBytecode() if hasattr(glyf[glyph], "program") else b""
                with open(os.path.join(out, "truetype", "%s-%s.bin" % (name, glyph)), "wb") as f:
                    f.write(struct.pack(">H", len(fpgm)) + fpgm + program)


if __name__ == "__main__":
    main(sys.argv[1])
