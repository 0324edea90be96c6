#!/usr/bin/python3
"""Writes UnicodeTables.inc, the layout engine's Unicode 7.0 property tables, and
tests/data/UnicodeTableRows.inc, the values of a spread of code points that the table test pins.

Sources, read at generation time only (the output is committed):
- the npm package unicode-7.0.0, version 0.7.5 (fetched with `npm pack` unless a folder holding
  the unpacked package is given), for General_Category, Script, Line_Break, Word_Break,
  Bidi_Class, mirroring glyphs, bracket types, White_Space, Default_Ignorable_Code_Point,
  Variation_Selector, Grapheme_Extend and Full_Composition_Exclusion;
- the Unicode Character Database of Debian's unicode-data package (/usr/share/unicode) for what
  the package lacks: grapheme cluster break, East_Asian_Width, joining type, decompositions and
  case mappings, each limited by DerivedAge to the code points assigned in 7.0 (a case mapping
  also to targets assigned in 7.0, so pairs completed later stay unmapped). Later versions'
  grapheme classes fold back into the 7.0 ones: Prepend is Control for format and control
  characters and Other else, and Extend is exactly 7.0's Grapheme_Extend.

Each range table is a sorted array of 32-bit entries: the low 21 bits are the first code point of
a range running to the next entry's start, the other bits the value; a sentinel entry starts at
0x110000. Unassigned code points take the value of the range they fall in, so that ranges stay
few.

Run: /usr/bin/python3 make_unicode_tables.py [--package FOLDER] [--ucd FOLDER]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile

PACKAGE = "unicode-7.0.0@0.7.5"
HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.join(HERE, "..", "UnicodeTables.inc")
ROWS = os.path.join(HERE, "..", "..", "tests", "data", "UnicodeTableRows.inc")
UCD = "/usr/share/unicode"
LIMIT = 0x110000
VERSION = (7, 0)

# Dumps, for each property the generator takes from the package, its values as ranges of code
# points: {"property": {"value": [[first, last], ...]}}, mirroring glyphs as [code point, mirror].
NODE_DUMP = r"""
const fs = require('fs');
const path = require('path');
const root = process.argv[1];
function ranges(codePoints) {
    const sorted = Array.from(codePoints).sort((a, b) => a - b);
    const out = [];
    for (const c of sorted) {
        const last = out[out.length - 1];
        if (last && last[1] + 1 === c) last[1] = c; else out.push([c, c]);
    }
    return out;
}
const data = {};
for (const property of ['General_Category', 'Script', 'Line_Break', 'Word_Break', 'Bidi_Class', 'Bidi_Paired_Bracket_Type']) {
    data[property] = {};
    for (const value of fs.readdirSync(path.join(root, property))) {
        if (value.endsWith('.js')) continue;
        data[property][value] = ranges(require(path.join(root, property, value, 'code-points.js')));
    }
}
data.Binary_Property = {};
for (const value of ['Assigned', 'White_Space', 'Default_Ignorable_Code_Point', 'Variation_Selector', 'Grapheme_Extend',
                     'Full_Composition_Exclusion']) {
    data.Binary_Property[value] = ranges(require(path.join(root, 'Binary_Property', value, 'code-points.js')));
}
data.Bidi_Mirroring_Glyph = Array.from(require(path.join(root, 'Bidi_Mirroring_Glyph')).entries())
    .map(([c, mirror]) => [c, mirror.codePointAt(0)]);
process.stdout.write(JSON.stringify(data));
"""


def fetch_package(folder):
    """Unpacks the pinned npm package into folder and returns the package's own folder."""
    subprocess.run(["npm", "pack", "--silent", PACKAGE], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    archive = [name for name in os.listdir(folder) if name.endswith(".tgz")][0]
    with tarfile.open(os.path.join(folder, archive)) as tar:
        tar.extractall(folder, filter="data")
    return os.path.join(folder, "package")


def package_data(package):
    with open(os.path.join(package, "package.json"), encoding="utf-8") as f:
        meta = json.load(f)
    if f"{meta['name']}@{meta['version']}" != PACKAGE:
        sys.exit(f"expected {PACKAGE}, found {meta['name']}@{meta['version']}")
    out = subprocess.run(["node", "-e", NODE_DUMP, package], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def per_code_point(value_ranges, mapping, default):
    """A value per code point from {value: ranges}; mapping gives the stored value of a name."""
    values = [default] * LIMIT
    for name, rs in value_ranges.items():
        v = mapping(name)
        for a, b in rs:
            values[a:b + 1] = [v] * (b + 1 - a)
    return values


def code_point_set(rs):
    result = set()
    for a, b in rs:
        result.update(range(a, b + 1))
    return result


def read_ranges(name):
    """Yields (first, last, [fields]) of a UCD file, and ('missing', first, last, fields) defaults."""
    with open(os.path.join(UCD, name), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"#\s*@missing:\s*([0-9A-F]+)\.\.([0-9A-F]+)\s*;\s*(.*)", line)
            if m:
                yield ("missing", int(m.group(1), 16), int(m.group(2), 16), [x.strip() for x in m.group(3).split(";")])
                continue
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            cps = fields[0]
            if ".." in cps:
                a, b = cps.split("..")
                yield ("value", int(a, 16), int(b, 16), fields[1:])
            else:
                c = int(cps, 16)
                yield ("value", c, c, fields[1:])


def property_array(name, default, mapping, field=0, missing_defaults=True):
    values = [None] * LIMIT
    for kind, a, b, fields in read_ranges(name):
        if kind == "missing":
            if missing_defaults:
                v = mapping(fields[field])
                for c in range(a, b + 1):
                    if values[c] is None or values[c][1]:
                        values[c] = (v, True)
            continue
        v = mapping(fields[field])
        for c in range(a, b + 1):
            values[c] = (v, False)
    return [default if x is None else x[0] for x in values]


def aliases(prop):
    """Long value names of a property to their short names (the @missing lines use long ones)."""
    names = {}
    with open(os.path.join(UCD, "PropertyValueAliases.txt"), encoding="utf-8") as f:
        for line in f:
            fields = [x.strip() for x in line.split("#", 1)[0].split(";")]
            if len(fields) >= 3 and fields[0] == prop:
                for name in fields[2:]:
                    names[name] = fields[1]
    return names


def unicode_data(assigned):
    """Decompositions and simple case mappings of UnicodeData.txt, for code points assigned in 7.0."""
    decomposition = {}
    simple = {}
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            c = int(fields[0], 16)
            if not assigned[c] or fields[1].endswith(", First>") or fields[1].endswith(", Last>"):
                continue
            if fields[5] and not fields[5].startswith("<"):
                decomposition[c] = [int(x, 16) for x in fields[5].split()]
            upper = int(fields[12], 16) if fields[12] else c
            lower = int(fields[13], 16) if fields[13] else c
            upper = upper if assigned[upper] else c
            lower = lower if assigned[lower] else c
            if upper != c or lower != c:
                simple[c] = (upper, lower)
    return decomposition, simple


def assigned_by_age():
    """Code points DerivedAge gives a version up to 7.0 (noncharacters included)."""
    assigned = [False] * LIMIT
    for kind, a, b, fields in read_ranges("DerivedAge.txt"):
        if kind == "value" and tuple(int(x) for x in fields[0].split(".")) <= VERSION:
            assigned[a:b + 1] = [True] * (b + 1 - a)
    return assigned


def missing_default_values(name, mapping, default):
    """The @missing defaults of a UCD file alone: the values of code points no line lists."""
    values = [default] * LIMIT
    for kind, a, b, fields in read_ranges(name):
        if kind == "missing":
            v = mapping(fields[0])
            values[a:b + 1] = [v] * (b + 1 - a)
    return values


def fill_unassigned(values, assigned):
    """Unassigned code points take the value of the assigned code point before them."""
    out = list(values)
    previous = out[0]
    for c in range(LIMIT):
        if assigned[c]:
            previous = out[c]
        else:
            out[c] = previous
    return out


def ranges(values):
    result = []
    previous = None
    for c in range(LIMIT):
        if values[c] != previous:
            result.append((c, values[c]))
            previous = values[c]
    return result


def emit_range_table(name, values, shift, comment):
    rs = ranges(values)
    entries = [(v << shift) | c for c, v in rs] + [0x110000]
    below128 = sum(1 for c, _ in rs if c < 128)
    below256 = sum(1 for c, _ in rs if c < 256)
    print(f"// {comment}")
    print(f"inline constexpr uint32_t {name}[] = {{")
    for i in range(0, len(entries), 8):
        print("    " + ", ".join(f"0x{e:08X}" for e in entries[i:i + 8]) + ",")
    print("};")
    print(f"inline constexpr RangeTable {name}Ranges {{ {name}, {below128}, {below256}, {len(entries)} }};")
    print()


GC_VALUES = {"Cc": 9, "Cf": 10, "Cn": 11, "Co": 12, "Cs": 13, "Ll": 17, "Lm": 18, "Lo": 19, "Lt": 20, "Lu": 21,
             "Mc": 25, "Me": 26, "Mn": 27, "Nd": 33, "Nl": 34, "No": 35, "Pc": 41, "Pd": 42, "Pe": 43, "Pf": 44,
             "Pi": 45, "Po": 46, "Ps": 47, "Sc": 49, "Sk": 50, "Sm": 51, "So": 52, "Zl": 57, "Zp": 58, "Zs": 59}

LINE_BREAK = ["OP", "CL", "QU", "GL", "NS", "EX", "SY", "IS", "PR", "PO", "NU", "AL", "ID", "IN", "HY", "BA", "BB",
              "B2", "ZW", "CM", "WJ", "H2", "H3", "JL", "JV", "JT", "CB", "BK", "CR", "LF", "NL", "SP", "CP", "HL",
              "RI", "AI", "SA", "SG", "XX", "CJ"]

WORD_BREAK = ["ExtendNumLet", "Format", "Katakana", "ALetter", "MidLetter", "MidNum", "Numeric", "Other", "CR", "LF",
              "Extend", "MidNumLet", "Newline", "Single_Quote", "Double_Quote", "Hebrew_Letter", "Regional_Indicator"]

BIDI = ["AL", "AN", "B", "BN", "CS", "EN", "ES", "ET", "L", "LRE", "LRO", "NSM", "ON", "PDF", "R", "RLE", "RLO", "S",
        "WS", "FSI", "LRI", "PDI", "RLI"]
EAW = ["A", "F", "H", "Na", "N", "W"]
JOINING = ["U", "C", "T", "D", "L", "R"]

SCRIPTS = ("Arab Armn Bali Beng Bopo Brai Bugi Buhd Cans Cher - Cprt Cyrl Deva Dsrt Ethi Geor Glag Goth Grek Gujr "
           "Guru Hang Hani Hano Hebr Hira Hrkt Ital Kana Khar Khmr Knda Laoo Latn Limb Linb Mlym Mong Mymr Nkoo Ogam "
           "Orya Osma Phag Phnx Runr Shaw Sinh Sylo Syrc Tagb Tale Talu Taml Telu Tfng Tglg Thaa Thai Tibt Ugar Xpeo "
           "Xsux Yiii Copt Cari Cham Kali Lepc Lyci Lydi Olck Rjng Saur Sund Vaii Armi Avst Bamu Batk Brah Egyp Java "
           "Kthi Lisu Mand Merc Mero Mtei Orkh Phli Plrd Prti Samr Sarb Shrd Sora Takr Tavt Lana Cakm Aghb Bass Dupl "
           "Elba Gran Hmng Khoj Lina Mahj Mani Mend Modi Mroo Narb Nbat Palm Pauc Perm Phlp Sidd Sind Tirh Wara").split()

VIRAMAS = [0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D, 0x0CCD, 0x0D4D, 0x0DCA, 0x1039, 0x17D2, 0x10A3F]
VIRAMA_CONSONANTS = [(0x0915, 0x0939), (0x0958, 0x0961), (0x097B, 0x097F), (0x0995, 0x09B9), (0x09CE, 0x09CE),
                     (0x09DC, 0x09E1), (0x09F0, 0x09F1), (0x0A15, 0x0A39), (0x0A59, 0x0A5E), (0x0A95, 0x0AB9),
                     (0x0AE0, 0x0AE1), (0x0B15, 0x0B39), (0x0B5C, 0x0B5F), (0x0B71, 0x0B71), (0x0B95, 0x0BB9),
                     (0x0C15, 0x0C39), (0x0C60, 0x0C61), (0x0C95, 0x0CB9), (0x0CDE, 0x0CE1), (0x0D15, 0x0D39),
                     (0x0D60, 0x0D61), (0x0D9A, 0x0DC6), (0x1000, 0x1020), (0x1050, 0x1055), (0x1780, 0x17A2),
                     (0x1B13, 0x1B33), (0x1B45, 0x1B4B), (0x10A10, 0x10A33)]
CLUSTER = {"CR": 1, "LF": 2, "Control": 3, "Extend": 4, "L": 5, "V": 6, "T": 7, "LV": 8, "LVT": 8,
           "SpacingMark": 11, "Regional_Indicator": 12}


def general_category_values(gc):
    values = [GC_VALUES[g] if g else 11 for g in gc]
    # Stretches where upper and lower case letters alternate by parity become one range of the
    # value 1 (upper on even code points) or 2 (upper on odd ones).
    def parity_value(c):
        g = gc[c]
        if g == "Lu":
            return 1 if c % 2 == 0 else 2
        if g == "Ll":
            return 2 if c % 2 == 0 else 1
        return 0
    c = 0
    while c < LIMIT:
        p = parity_value(c)
        if not p:
            c += 1
            continue
        end = c
        while end + 1 < LIMIT and parity_value(end + 1) == p:
            end += 1
        kinds = {gc[x] for x in range(c, end + 1)}
        if end - c >= 3 and len(kinds) == 2:
            for x in range(c, end + 1):
                values[x] = p
        c = end + 1
    return values


def general_category_values(gc):
    values = [GC_VALUES[g] if g else 11 for g in gc]
    # Stretches where upper and lower case letters alternate by parity become one range of the
    # value 1 (upper on even code points) or 2 (upper on odd ones).
    def parity_value(c):
        g = gc[c]
        if g == "Lu":
            return 1 if c % 2 == 0 else 2
        if g == "Ll":
            return 2 if c % 2 == 0 else 1
        return 0
    c = 0
    while c < LIMIT:
        p = parity_value(c)
        if not p:
            c += 1
            continue
        end = c
        while end + 1 < LIMIT and parity_value(end + 1) == p:
            end += 1
        kinds = {gc[x] for x in range(c, end + 1)}
        if end - c >= 3 and len(kinds) == 2:
            for x in range(c, end + 1):
                values[x] = p
        c = end + 1
    return values


def print_words(name, words, width=8, digits=8):
    print(f"inline constexpr uint32_t {name}[] = {{")
    for i in range(0, len(words), width):
        print("    " + ", ".join(f"0x{w:0{digits}X}" for w in words[i:i + width]) + ",")
    print("};")


class Properties:
    """Every property the tables hold, one value per code point, in the engine's numbering."""

    def __init__(self, package):
        self.assigned = assigned_by_age()
        packaged_assigned = code_point_set(package["Binary_Property"]["Assigned"])
        if any(not self.assigned[c] for c in packaged_assigned):
            sys.exit("the package assigns code points DerivedAge places after 7.0")
        self.assigned = [c in packaged_assigned for c in range(LIMIT)]
        self.general_category(package)
        self.cluster_classes(package)
        self.scripts(package)
        self.breaks(package)
        self.bidi_classes(package)
        self.widths_and_joining()
        binary = package["Binary_Property"]
        self.white = per_code_point({"1": binary["White_Space"]}, int, 0)
        self.ignorable = per_code_point({"1": binary["Default_Ignorable_Code_Point"]}, int, 0)
        for a, b in binary["Variation_Selector"]:
            self.ignorable[a:b + 1] = [2] * (b + 1 - a)
        self.mirrors = dict(package["Bidi_Mirroring_Glyph"])
        self.openings = sorted(code_point_set(package["Bidi_Paired_Bracket_Type"]["Open"]))
        self.composition_excluded = code_point_set(binary["Full_Composition_Exclusion"])
        self.decomposition, self.simple_case = unicode_data(self.assigned)

    def general_category(self, package):
        names = aliases("gc")
        leaves = {name: rs for name, rs in package["General_Category"].items() if names.get(name) in GC_VALUES}
        self.gc = per_code_point(leaves, lambda name: names[name], None)
        if None in self.gc:
            sys.exit("the package leaves code points without a general category")
        self.category = [GC_VALUES[g] for g in self.gc]

    def cluster_classes(self, package):
        extend = code_point_set(package["Binary_Property"]["Grapheme_Extend"])
        later = property_array("auxiliary/GraphemeBreakProperty.txt", "Other", lambda v: v)
        cluster = [0] * LIMIT
        for c in range(LIMIT):
            if not self.assigned[c]:
                continue
            name = later[c]
            if c in extend:
                cluster[c] = CLUSTER["Extend"]
            elif name in ("Extend", "ZWJ"):
                cluster[c] = CLUSTER["SpacingMark"] if self.gc[c] == "Mc" else 0
            elif name == "Prepend":
                cluster[c] = CLUSTER["Control"] if self.gc[c] in ("Cc", "Cf", "Zl", "Zp") else 0
            else:
                cluster[c] = CLUSTER.get(name, 0)
        cluster[0x1B44] = 13
        for v in VIRAMAS:
            cluster[v] = 14
        for a, b in VIRAMA_CONSONANTS:
            for c in range(a, b + 1):
                cluster[c] = 15
        self.cluster = fill_unassigned(cluster, self.assigned)

    def scripts(self, package):
        codes = aliases("sc")
        values = {code: i + 1 for i, code in enumerate(SCRIPTS) if code != "-"}
        values["Zyyy"] = values["Zinh"] = 254
        unknown = [name for name in package["Script"] if codes.get(name) not in values]
        if unknown:
            sys.exit(f"scripts without a code: {unknown}")
        script = per_code_point(package["Script"], lambda name: values[codes[name]], 0)
        self.script = fill_unassigned(script, self.assigned)

    def breaks(self, package):
        names = aliases("lb")
        self.line = per_code_point(package["Line_Break"], lambda name: LINE_BREAK.index(names[name]), None)
        self.word = per_code_point(package["Word_Break"], WORD_BREAK.index, None)
        if None in self.line or None in self.word:
            sys.exit("the package leaves code points without a break class")

    def bidi_classes(self, package):
        names = aliases("bc")
        defaults = missing_default_values("extracted/DerivedBidiClass.txt", lambda v: BIDI.index(names.get(v, v)),
                                          BIDI.index("L"))
        self.bidi = per_code_point(package["Bidi_Class"], lambda name: BIDI.index(names[name]), None)
        self.bidi = [defaults[c] if v is None else v for c, v in enumerate(self.bidi)]

    def widths_and_joining(self):
        width_names = aliases("ea")
        joining_names = aliases("jt")
        eaw = property_array("EastAsianWidth.txt", EAW.index("N"), lambda v: EAW.index(width_names.get(v, v)))
        joining = property_array("extracted/DerivedJoiningType.txt", 0,
                                 lambda v: JOINING.index(joining_names.get(v, v)))
        self.width = fill_unassigned(eaw, self.assigned)
        self.joining = fill_unassigned(joining, self.assigned)

    def bracket_ids(self):
        """An opening bracket gets an even id, its closing bracket the next odd one; U+2329 and
        U+232A are canonically U+3008 and U+3009 and share their pair."""
        ids = {}
        next_id = 2
        for opening in self.openings:
            if opening == 0x2329:
                continue
            ids[opening] = next_id
            ids[self.mirrors[opening]] = next_id + 1
            next_id += 2
        ids[0x2329] = ids[0x3008]
        ids[0x232A] = ids[0x3009]
        return ids


def emit_tables(p):
    print("// Generated by text/fonts/layout/tools/make_unicode_tables.py from the Unicode 7.0 character")
    print("// data of the npm package unicode-7.0.0 (0.7.5) and of Debian's unicode-data limited to the")
    print("// code points assigned in 7.0. Do not edit by hand.")
    print()
    emit_range_table("kGeneralCategory", general_category_values(p.gc), 26,
                     "General_Category: class * 8 + member; 1 and 2 alternate upper and lower case by parity.")
    cluster = [8 if v == 9 else v for v in p.cluster]
    emit_range_table("kClusterClass", cluster, 21,
                     "Grapheme cluster class; 8 stands for every Hangul syllable (LV or LVT by arithmetic).")
    emit_range_table("kScript", p.script, 21,
                     "Script: 1..125 the engine's script codes, 254 Common and Inherited, 0 Unknown.")
    h2, h3 = LINE_BREAK.index("H2"), LINE_BREAK.index("H3")
    combined = [((h2 if v == h3 else v) << 5) | w for v, w in zip(p.line, p.word)]
    emit_range_table("kLineWordBreak", combined, 21,
                     "Line break class (bits 26..31; H2 for every Hangul syllable) and word break class (bits 21..25).")
    emit_range_table("kBidiClass", p.bidi, 21, "Bidi_Class.")
    emit_range_table("kEastAsianWidth", p.width, 21, "East_Asian_Width.")
    emit_range_table("kJoiningType", p.joining, 21, "Joining_Type.")
    emit_range_table("kWhiteSpace", p.white, 21, "White_Space.")
    emit_range_table("kIgnorable", p.ignorable, 21, "1 default-ignorable, 2 variation selector.")

    ids = p.bracket_ids()
    print("// Bidi bracket pairs: code point in bits 0..20, pair id in bits 21..28 (even opens).")
    print_words("kBracketPairs", [(v << 21) | c for c, v in sorted(ids.items())])
    print()

    pairs = sorted((d[0], d[1], c) for c, d in p.decomposition.items()
                   if len(d) == 2 and c not in p.composition_excluded)
    print("// Canonical compositions: first, second, composed; sorted by (first, second).")
    print("inline constexpr uint32_t kCompositions[][3] = {")
    for a, b, c in pairs:
        print(f"    {{ 0x{a:04X}, 0x{b:04X}, 0x{c:04X} }},")
    print("};")
    print()

    print("// Simple case mappings: code point, upper case, lower case.")
    print("inline constexpr uint32_t kCaseMappings[][3] = {")
    for c in sorted(p.simple_case):
        upper, lower = p.simple_case[c]
        print(f"    {{ 0x{c:04X}, 0x{upper:04X}, 0x{lower:04X} }},")
    print("};")
    special_upper = []
    special_lower = []
    for kind, a, b, fields in read_ranges("SpecialCasing.txt"):
        if kind != "value" or (len(fields) > 4 and fields[3]) or not p.assigned[a]:
            continue
        lower = [int(x, 16) for x in fields[0].split()]
        upper = [int(x, 16) for x in fields[2].split()]
        if len(upper) > 1 and all(p.assigned[x] for x in upper):
            special_upper.append((a, upper))
        if len(lower) > 1 and all(p.assigned[x] for x in lower):
            special_lower.append((a, lower))
    for name, rows in (("kSpecialUpper", special_upper), ("kSpecialLower", special_lower)):
        print("// Mappings to several code points: code point, count, up to three code points.")
        print(f"inline constexpr uint32_t {name}[][5] = {{")
        for c, mapped in sorted(rows):
            mapped = mapped + [0] * (3 - len(mapped))
            print(f"    {{ 0x{c:04X}, {len([m for m in mapped if m])}, " + ", ".join(f"0x{m:04X}" for m in mapped) + " },")
        print("};")
    print()

    adjacent = sorted(c for c, m in p.mirrors.items() if m == c + 1 and p.mirrors.get(c + 1) == c)
    covered = set(adjacent) | {c + 1 for c in adjacent}
    explicit = sorted((c, m) for c, m in p.mirrors.items() if c not in covered)
    print("// Code points c whose mirror is c + 1 (and the reverse).")
    print_words("kMirrorAdjacent", adjacent, digits=4)
    print("// The other mirrored pairs: code point, its mirror.")
    print("inline constexpr uint32_t kMirrorPairs[][2] = {")
    for c, m in explicit:
        print(f"    {{ 0x{c:04X}, 0x{m:04X} }},")
    print("};")


# Code points the table test always checks: the ends of ranges the engine treats specially, and
# characters whose classes later versions changed or assigned.
PINNED_ROWS = [0x0000, 0x0009, 0x000A, 0x000D, 0x0020, 0x0041, 0x0061, 0x00AD, 0x00DF, 0x0100, 0x0101, 0x0130,
               0x0600, 0x0620, 0x094D, 0x0915, 0x0D4E, 0x1100, 0x1160, 0x11A8, 0x1B44, 0x200B, 0x200C, 0x200D,
               0x231A, 0x2329, 0x3008, 0x3041, 0xAC00, 0xAC01, 0xD7A3, 0xD800, 0xE000, 0xFE0F, 0xFFFD, 0x10A3F,
               0x1F1E6, 0x1F3FB, 0x1F466, 0x1F600, 0x1F642, 0x20000, 0xE0001, 0xE0100, 0x10FFFF]


def emit_rows(p):
    print("// Generated by text/fonts/layout/tools/make_unicode_tables.py beside UnicodeTables.inc: the")
    print("// Unicode 7.0 values of a spread of code points, with the computed refinements applied.")
    print("// code point, category, cluster, script, line break, word break, bidi, width, joining,")
    print("// white space, ignorable kind.")
    samples = sorted(set(PINNED_ROWS) | set(range(0, 0x20000, 37)) | set(range(0x20000, LIMIT, 0x1003)))
    for c in samples:
        cluster = p.cluster[c]
        line = p.line[c]
        if 0xAC00 <= c <= 0xD7A3:
            lv = (c - 0xAC00) % 28 == 0
            cluster = 8 if lv else 9
            line = LINE_BREAK.index("H2" if lv else "H3")
        print(f"{{ 0x{c:05X}, {p.category[c]}, {cluster}, {p.script[c]}, {line}, {p.word[c]}, {p.bidi[c]}, "
              f"{p.width[c]}, {p.joining[c]}, {p.white[c]}, {p.ignorable[c]} }},")


def write(path, emit, p):
    with open(path, "w", encoding="utf-8") as f:
        stdout = sys.stdout
        sys.stdout = f
        try:
            emit(p)
        finally:
            sys.stdout = stdout


def main():
    global UCD
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package", help="folder of the unpacked npm package (fetched when absent)")
    parser.add_argument("--ucd", default=UCD, help="folder of the Unicode Character Database files")
    args = parser.parse_args()
    UCD = args.ucd
    with tempfile.TemporaryDirectory() as scratch:
        package = args.package or fetch_package(scratch)
        p = Properties(package_data(package))
    write(TABLES, emit_tables, p)
    write(ROWS, emit_rows, p)


if __name__ == "__main__":
    main()
