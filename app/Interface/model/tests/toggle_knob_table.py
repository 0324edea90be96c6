#!/usr/bin/env python3
"""Prints the toggle switch's glides frame by frame, in Python's doubles, for
SettingsControlsTests.cpp: from a start x towards an end, each frame a quarter of the distance
left to the end plus one unit (the offsets of 4 beyond the ends), until it arrives."""


def glide(x, on):
    xs = []
    while True:
        if on:
            d = (62 - x) * 0.25
            if x + d > 58:
                xs.append(58.0)
                return xs
            x = x + d
        else:
            d = (x + 4) * 0.25
            if x - d < 0:
                xs.append(0.0)
                return xs
            x = x - d
        xs.append(x)


for start, on in ((0, True), (58, False), (29, True), (28.9, False), (60, True)):
    print(f"{{ {start}, {'true' if on else 'false'}, {{ " + ", ".join(repr(v) for v in glide(start, on)) + " } },")
