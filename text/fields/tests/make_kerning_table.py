#!/usr/bin/env python3
"""Writes KerningReference.inc: for texts in DejaVu Sans at 24 pixels, each with the character
that follows it (none for ""), the sum of the pair kerning of the font's kern table (read by
fontTools) in pixels, which is what measuring the text with kerning adds to measuring it without.

    /usr/bin/python3 make_kerning_table.py > KerningReference.inc

Needs python3-fonttools and fontconfig's fc-match (DejaVu from fonts-dejavu-core).
"""
import subprocess

from fontTools.ttLib import TTFont

SIZE = 24
TEXTS = [("AV", ""), ("To", ""), ("LT", ""), ("Type", ""), ("WAVE", ""), ("AB", ""), ("VAV", ""), ("hello", ""),
         ("T", "o"), ("T", ""), ("LT", "A")]


def main():
    path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:style=Book"], check=True,
                          capture_output=True, text=True).stdout
    font = TTFont(path)
    pairs = font["kern"].kernTables[0].kernTable
    cmap = font.getBestCmap()
    scale = SIZE / font["head"].unitsPerEm
    print("// Pair kerning of DejaVu Sans at %d pixels, from its kern table." % SIZE)
    print("// Written by make_kerning_table.py.")
    for text, following in TEXTS:
        glyphs = [cmap[ord(ch)] for ch in text + following]
        total = sum(pairs.get((left, right), 0) for left, right in zip(glyphs, glyphs[1:len(text) + 1]))
        print('{ "%s", "%s", %.6f },' % (text, following, total * scale))


if __name__ == "__main__":
    main()
