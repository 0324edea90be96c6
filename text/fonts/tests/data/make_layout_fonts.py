#!/usr/bin/env python3
"""Builds the small OpenType layout fonts of the layout engine's tests with fontTools.

Usage: make_layout_fonts.py OUTPUT_DIR

layout.ttf carries GDEF (classes, a ligature caret list, mark glyph sets), BASE and GSUB/GPOS
lookups compiled from the feature file below; the variants edit the compiled tables into the
malformed shapes the engine must survive: a contextual lookup that calls itself, a substitution
record past its input, a language system naming a feature index past the feature list, a
feature whose lookups are listed out of order.
"""
import os
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

BASES = ["A", "V", "T", "a", "b", "c", "d", "f", "i", "k", "x", "c1", "c2", "c3"]
MARKS = ["m1", "m2"]
LIGATURES = ["f_f_i", "abc"]
NAMES = [".notdef", "space"] + BASES + MARKS + LIGATURES
CMAP = {0x20: "space", 0x41: "A", 0x56: "V", 0x54: "T", 0x61: "a", 0x62: "b", 0x63: "c", 0x64: "d", 0x66: "f",
        0x69: "i", 0x6B: "k", 0x78: "x", 0x31: "c1", 0x32: "c2", 0x33: "c3", 0x301: "m1", 0x302: "m2"}

FEATURES = """
languagesystem DFLT dflt;
languagesystem DFLT TRK ;

@BASES = [A V T a b c d f i k x c1 c2 c3 space];
@MARKS = [m1 m2];

table GDEF {
    GlyphClassDef @BASES, [f_f_i abc], @MARKS, ;
    LigatureCaretByPos f_f_i 200 400 600;
} GDEF;

table BASE {
    HorizAxis.BaseTagList ideo romn;
    HorizAxis.BaseScriptList latn romn -120 0, DFLT romn -100 -10;
} BASE;

lookup LIGA {
    lookupflag IgnoreMarks;
    sub f f i by f_f_i;
} LIGA;

lookup MULTIPLE {
    sub k by x x x;
} MULTIPLE;

lookup B_TO_D {
    sub b by d;
} B_TO_D;

lookup CHAIN {
    lookupflag IgnoreMarks;
    sub a b' lookup B_TO_D;
} CHAIN;

lookup LIGA3 {
    sub a b c by abc;
} LIGA3;

lookup REVERSE {
    rsub a' b by c;
} REVERSE;

feature liga { lookup LIGA; lookup LIGA3; } liga;
feature ccmp { lookup MULTIPLE; } ccmp;
feature calt { lookup CHAIN; } calt;
feature ss01 { lookup REVERSE; } ss01;
feature locl {
    script DFLT;
    language TRK ;
    sub i by d;
} locl;

markClass [m1 m2] <anchor 0 0> @TOP;

lookup SINGLE {
    pos x <10 0 20 0>;
} SINGLE;

lookup PAIR {
    lookupflag IgnoreMarks;
    pos A V -80;
} PAIR;

lookup MARK_BASE {
    pos base [A V T a b c d f i k x] <anchor 300 700> mark @TOP;
} MARK_BASE;

lookup MARK_LIGATURE {
    pos ligature abc <anchor 100 600> mark @TOP
        ligComponent <anchor 300 620> mark @TOP
        ligComponent <anchor 500 650> mark @TOP;
} MARK_LIGATURE;

lookup CURSIVE {
    pos cursive c1 <anchor NULL> <anchor 500 100>;
    pos cursive c2 <anchor 50 20> <anchor 400 60>;
    pos cursive c3 <anchor 20 30> <anchor NULL>;
} CURSIVE;

feature kern { lookup PAIR; } kern;
feature mark { lookup MARK_BASE; lookup MARK_LIGATURE; } mark;
feature curs { lookup CURSIVE; } curs;
feature dist { lookup SINGLE; } dist;
"""


def square(size):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, size))
    pen.lineTo((50 + size, size))
    pen.lineTo((50 + size, 0))
    pen.closePath()
    return pen.glyph()


def build():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(NAMES)
    fb.setupCharacterMap(CMAP)
    fb.setupGlyf({name: square(200) for name in NAMES})
    fb.setupHorizontalMetrics({name: (0 if name in MARKS else 600, 50) for name in NAMES})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Layout", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, FEATURES)
    return fb.font


def save(font, out, name):
    font.save(os.path.join(out, name))
    return TTFont(os.path.join(out, name))


def main(out):
    os.makedirs(out, exist_ok=True)
    save(build(), out, "layout.ttf")
    # Lookup order follows the feature file: LIGA 0, MULTIPLE 1, B_TO_D 2, CHAIN 3, LIGA3 4, REVERSE 5, locl 6.
    chain = 3

    recursive = TTFont(os.path.join(out, "layout.ttf"))
    for subtable in recursive["GSUB"].table.LookupList.Lookup[chain].SubTable:
        records = getattr(subtable, "SubstLookupRecord", None) or getattr(subtable, "ChainSubstLookupRecord", None)
        for record in records:
            record.LookupListIndex = chain
    recursive.save(os.path.join(out, "layout-recursive.ttf"))

    bad_sequence = TTFont(os.path.join(out, "layout.ttf"))
    for subtable in bad_sequence["GSUB"].table.LookupList.Lookup[chain].SubTable:
        records = getattr(subtable, "SubstLookupRecord", None) or getattr(subtable, "ChainSubstLookupRecord", None)
        for record in records:
            record.SequenceIndex = 3
    bad_sequence.save(os.path.join(out, "layout-bad-sequence.ttf"))

    bad_index = TTFont(os.path.join(out, "layout.ttf"))
    langsys = bad_index["GSUB"].table.ScriptList.ScriptRecord[0].Script.DefaultLangSys
    langsys.FeatureIndex = [99] + list(langsys.FeatureIndex)
    bad_index.save(os.path.join(out, "layout-bad-feature-index.ttf"))

    # liga brings in lookups 4 and 0 listed in that order, ccmp lookup 0 as well.
    order = TTFont(os.path.join(out, "layout.ttf"))
    for record in order["GSUB"].table.FeatureList.FeatureRecord:
        if record.FeatureTag == "liga":
            record.Feature.LookupListIndex = [4, 0]
            record.Feature.LookupCount = 2
        if record.FeatureTag == "ccmp":
            record.Feature.LookupListIndex = [0]
    order.save(os.path.join(out, "layout-feature-order.ttf"))


if __name__ == "__main__":
    main(sys.argv[1])
