#!/usr/bin/python3
"""Prints the cleaning sweep's frames as CleaningTests.cpp holds them: from nothing swept, each
frame closes a fifth of what remains to 1500 and the sweep ends once more than 1200 is swept;
the brush, released at the x given, closes a fifth of its own distance to 1500. Python's floats
are the same doubles, so the numbers are exact.

    python3 sweep_table.py 595
"""
import sys

brush = float(sys.argv[1]) if len(sys.argv) > 1 else 595.0
swept = 0.0
while True:
    step = (1500 - swept) * 0.2
    swept += step
    brush = brush + (1500 - brush) * 0.2
    done = swept > 1200
    print(f"{{ {step!r}, {swept!r}, {brush!r}, {'true' if done else 'false'} }},")
    if done:
        break
