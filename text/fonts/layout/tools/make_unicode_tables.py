#!/usr/bin/python3
"""Writes UnicodeTables.inc, the layout engine's Unicode property tables, from the Unicode
Character Database files of Debian's unicode-data package (/usr/share/unicode).

Each range table is a sorted array of 32-bit entries: the low 21 bits are the first code point of
a range running to the next entry's start, the other bits the value; a sentinel entry starts at
0x110000. Unassigned code points take the value of the range they fall in, so that ranges stay
few. Classes that the layout engine does not know (properties added by later versions of the
database) fold into the nearest class it does know, as listed beside each table.

Run: /usr/bin/python3 make_unicode_tables.py [ucd-folder] > ../UnicodeTables.inc
"""
import os
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
LIMIT = 0x110000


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


def unicode_data():
    """General category per code point from UnicodeData.txt (ranges expanded); None = unassigned."""
    gc = [None] * LIMIT
    mirrored = [False] * LIMIT
    decomposition = {}
    first = None
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            c = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                first = c
                continue
            if fields[1].endswith(", Last>"):
                for x in range(first, c + 1):
                    gc[x] = fields[2]
                continue
            gc[c] = fields[2]
            mirrored[c] = fields[9] == "Y"
            if fields[5] and not fields[5].startswith("<"):
                decomposition[c] = [int(x, 16) for x in fields[5].split()]
    return gc, mirrored, decomposition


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
# Classes of later versions, folded into the classes above.
LINE_BREAK_FOLD = {"EB": "ID", "EM": "CM", "ZWJ": "CM", "AK": "AL", "AP": "AL", "AS": "AL", "VF": "AL", "VI": "AL"}

WORD_BREAK = ["ExtendNumLet", "Format", "Katakana", "ALetter", "MidLetter", "MidNum", "Numeric", "Other", "CR", "LF",
              "Extend", "MidNumLet", "Newline", "Single_Quote", "Double_Quote", "Hebrew_Letter", "Regional_Indicator"]
WORD_BREAK_FOLD = {"ZWJ": "Extend", "WSegSpace": "Other", "E_Base": "Other", "E_Modifier": "Other",
                   "Glue_After_Zwj": "Other", "E_Base_GAZ": "Other"}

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
CLUSTER = {"CR": 1, "LF": 2, "Control": 3, "Extend": 4, "ZWJ": 4, "L": 5, "V": 6, "T": 7, "LV": 8, "LVT": 8,
           "SpacingMark": 11, "Regional_Indicator": 12, "Prepend": 0}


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


def main():
    gc, mirrored, decomposition = unicode_data()
    assigned = [g is not None for g in gc]
    hangul = lambda c: 0xAC00 <= c <= 0xD7A3

    print("// Generated by text/fonts/layout/tools/make_unicode_tables.py from the Unicode Character")
    print("// Database of Debian's unicode-data package. Do not edit by hand.")
    print()

    emit_range_table("kGeneralCategory", general_category_values(gc), 26,
                     "General_Category: class * 8 + member; 1 and 2 alternate upper and lower case by parity.")

    cluster = property_array("auxiliary/GraphemeBreakProperty.txt", 0, lambda v: CLUSTER.get(v, 0))
    cluster[0x1B44] = 13
    for v in VIRAMAS:
        cluster[v] = 14
    for a, b in VIRAMA_CONSONANTS:
        for c in range(a, b + 1):
            cluster[c] = 15
    emit_range_table("kClusterClass", fill_unassigned(cluster, assigned), 21,
                     "Grapheme cluster class; 8 stands for every Hangul syllable (LV or LVT by arithmetic).")

    codes = {}
    with open(os.path.join(UCD, "PropertyValueAliases.txt"), encoding="utf-8") as f:
        for line in f:
            fields = [x.strip() for x in line.split("#", 1)[0].split(";")]
            if len(fields) >= 3 and fields[0] == "sc":
                codes[fields[2]] = fields[1]
    script_values = {code: i + 1 for i, code in enumerate(SCRIPTS) if code != "-"}
    script_values["Zyyy"] = 254
    script_values["Zinh"] = 254

    def script_value(name):
        return script_values.get(codes.get(name, name), 0)
    script = property_array("Scripts.txt", 0, script_value, missing_defaults=False)
    emit_range_table("kScript", fill_unassigned(script, assigned), 21,
                     "Script: 1..125 the engine's script codes, 254 Common and Inherited, 0 scripts it does not know.")

    def line_break_value(v):
        return LINE_BREAK.index(LINE_BREAK_FOLD.get(v, v))
    line = property_array("LineBreak.txt", LINE_BREAK.index("XX"), line_break_value)
    for c in range(0xAC00, 0xD7A4):
        line[c] = LINE_BREAK.index("H2")
    word = property_array("auxiliary/WordBreakProperty.txt", WORD_BREAK.index("Other"),
                          lambda v: WORD_BREAK.index(WORD_BREAK_FOLD.get(v, v)))
    combined = [(line[c] << 5) | word[c] for c in range(LIMIT)]
    emit_range_table("kLineWordBreak", combined, 21,
                     "Line break class (bits 26..31; H2 for every Hangul syllable) and word break class (bits 21..25).")

    BIDI_NAMES = aliases("bc")
    EAW_NAMES = aliases("ea")
    JOINING_NAMES = aliases("jt")
    bidi = property_array("extracted/DerivedBidiClass.txt", BIDI.index("L"), lambda v: BIDI.index(BIDI_NAMES.get(v, v)))
    emit_range_table("kBidiClass", bidi, 21, "Bidi_Class.")

    eaw = property_array("EastAsianWidth.txt", EAW.index("N"), lambda v: EAW.index(EAW_NAMES.get(v, v)))
    emit_range_table("kEastAsianWidth", fill_unassigned(eaw, assigned), 21, "East_Asian_Width.")

    joining = property_array("extracted/DerivedJoiningType.txt", 0, lambda v: JOINING.index(JOINING_NAMES.get(v, v)))
    emit_range_table("kJoiningType", fill_unassigned(joining, assigned), 21, "Joining_Type.")

    white = [0] * LIMIT
    ignorable = [0] * LIMIT
    for kind, a, b, fields in read_ranges("PropList.txt"):
        if kind == "value" and fields[0] == "White_Space":
            for c in range(a, b + 1):
                white[c] = 1
        if kind == "value" and fields[0] == "Variation_Selector":
            for c in range(a, b + 1):
                ignorable[c] = 2
    for kind, a, b, fields in read_ranges("DerivedCoreProperties.txt"):
        if kind == "value" and fields[0] == "Default_Ignorable_Code_Point":
            for c in range(a, b + 1):
                if not ignorable[c]:
                    ignorable[c] = 1
    emit_range_table("kWhiteSpace", white, 21, "White_Space.")
    emit_range_table("kIgnorable", ignorable, 21, "1 default-ignorable, 2 variation selector.")

    # Bracket pairs: an opening bracket gets an even id, its closing bracket the next odd one.
    # U+2329 and U+232A are canonically U+3008 and U+3009 and share their pair.
    pairs = []
    for kind, a, b, fields in read_ranges("BidiBrackets.txt"):
        if kind == "value" and fields[1] == "o":
            pairs.append((a, int(fields[0], 16)))
    ids = {}
    next_id = 2
    for opening, closing in pairs:
        if opening == 0x2329:
            continue
        ids[opening] = next_id
        ids[closing] = next_id + 1
        next_id += 2
    ids[0x2329] = ids[0x3008]
    ids[0x232A] = ids[0x3009]
    print("// Bidi bracket pairs: code point in bits 0..20, pair id in bits 21..28 (even opens).")
    print("inline constexpr uint32_t kBracketPairs[] = {")
    entries = [(v << 21) | c for c, v in sorted(ids.items())]
    for i in range(0, len(entries), 8):
        print("    " + ", ".join(f"0x{e:08X}" for e in entries[i:i + 8]) + ",")
    print("};")
    print()

    # Canonical compositions of two code points (the composition exclusions and singletons left
    # out), sorted by the pair.
    excluded = set()
    for kind, a, b, fields in read_ranges("DerivedNormalizationProps.txt"):
        if kind == "value" and fields[0] == "Full_Composition_Exclusion":
            excluded.update(range(a, b + 1))
    pairs = sorted((d[0], d[1], c) for c, d in decomposition.items() if len(d) == 2 and c not in excluded)
    print("// Canonical compositions: first, second, composed; sorted by (first, second).")
    print("inline constexpr uint32_t kCompositions[][3] = {")
    for a, b, c in pairs:
        print(f"    {{ 0x{a:04X}, 0x{b:04X}, 0x{c:04X} }},")
    print("};")
    print()

    # Case mappings: the simple ones of every code point that has one, then the unconditional
    # special mappings to several code points.
    simple = {}
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            c = int(fields[0], 16)
            upper = int(fields[12], 16) if fields[12] else c
            lower = int(fields[13], 16) if fields[13] else c
            if upper != c or lower != c:
                simple[c] = (upper, lower)
    print("// Simple case mappings: code point, upper case, lower case.")
    print("inline constexpr uint32_t kCaseMappings[][3] = {")
    for c in sorted(simple):
        print(f"    {{ 0x{c:04X}, 0x{simple[c][0]:04X}, 0x{simple[c][1]:04X} }},")
    print("};")
    special_upper = []
    special_lower = []
    for kind, a, b, fields in read_ranges("SpecialCasing.txt"):
        if kind != "value" or (len(fields) > 4 and fields[3]):
            continue
        lower = [int(x, 16) for x in fields[0].split()]
        upper = [int(x, 16) for x in fields[2].split()]
        if len(upper) > 1:
            special_upper.append((a, upper))
        if len(lower) > 1:
            special_lower.append((a, lower))
    for name, rows in (("kSpecialUpper", special_upper), ("kSpecialLower", special_lower)):
        print(f"// Mappings to several code points: code point, count, up to three code points.")
        print(f"inline constexpr uint32_t {name}[][5] = {{")
        for c, mapped in sorted(rows):
            mapped = mapped + [0] * (3 - len(mapped))
            print(f"    {{ 0x{c:04X}, {len([m for m in mapped if m])}, " + ", ".join(f"0x{m:04X}" for m in mapped) + " },")
        print("};")
    print()

    mirror = {}
    for kind, a, b, fields in read_ranges("BidiMirroring.txt"):
        if kind == "value":
            mirror[a] = int(fields[0], 16)
    adjacent = sorted(c for c, m in mirror.items() if m == c + 1 and mirror.get(c + 1) == c)
    covered = set(adjacent) | {c + 1 for c in adjacent}
    explicit = sorted((c, m) for c, m in mirror.items() if c not in covered)
    print("// Code points c whose mirror is c + 1 (and the reverse).")
    print("inline constexpr uint32_t kMirrorAdjacent[] = {")
    for i in range(0, len(adjacent), 8):
        print("    " + ", ".join(f"0x{c:04X}" for c in adjacent[i:i + 8]) + ",")
    print("};")
    print("// The other mirrored pairs: code point, its mirror.")
    print("inline constexpr uint32_t kMirrorPairs[][2] = {")
    for c, m in explicit:
        print(f"    {{ 0x{c:04X}, 0x{m:04X} }},")
    print("};")


if __name__ == "__main__":
    main()
