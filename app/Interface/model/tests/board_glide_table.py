#!/usr/bin/env python3
"""Prints the formula board's glide after a flick, frame by frame, as rows of the table in
SubstanceTextsTests.cpp: the sheet's place and the speed after each frame, until it rests.
Run: python3 board_glide_table.py START_Y SPEED TEXT_HEIGHT"""
import sys

HIDDEN = -170.15


def glide(y, g, h):
    lowest = h - 176.15
    rows = []
    while True:
        done = False
        if abs(g) > 0.3:
            y += g
            g = g - (g + 1) / 10 if g > 0 else g - (g - 1) / 10
        else:
            g = 0
            done = True
        if y < HIDDEN or y > lowest:
            g = 0
            y = HIDDEN if y < HIDDEN else lowest
            done = True
        rows.append((y, g, done))
        if done:
            return rows


if __name__ == "__main__":
    y, g, h = (float(a) for a in sys.argv[1:4])
    for y, g, done in glide(y, g, h):
        print("{ %.10g, %.10g, %s }," % (y, g, "true" if done else "false"))
