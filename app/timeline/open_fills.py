#!/usr/bin/env python3
"""Finds filled outlines left open in the art sources: a run of edges drawn while a fill style is
set that ends at another height than it started. The renderer closes nothing, so every line of
pixels such a run crosses an odd number of times is filled from it to the stage's edge (a long
bar across the screen). A run that comes back to its starting height (a level edge, an arch)
crosses each line of pixels an even number of times and is let pass.

    open_fills.py FILE.mvs...   prints each open run as FILE:LINE and fails when there is one
"""
import sys


def open_runs(path):
    runs = []
    shape = None
    fill0 = fill1 = 0
    start = cur = None
    start_line = 0

    def close():
        if shape and start and (fill0 or fill1) and start[1] != cur[1]:
            runs.append(f"{path}:{start_line}: shape {shape}: a filled run from {','.join(start)} ends at {','.join(cur)}")

    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        words = line.split()
        if not words:
            continue
        if words[0] in ("shape", "glyph"):
            shape, fill0, fill1, start, cur = words[1], 0, 0, None, None
        elif words[0] == "end" and shape:
            close()
            shape = None
        elif not shape:
            continue
        elif words[0] == "newstyles":
            close()
            fill0 = fill1 = 0
            start = cur = None
        elif words[0] in ("style", "move"):
            options = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            moved = options.get("move") if words[0] == "style" else ",".join(words[1:3])
            if moved is not None:
                close()
                start = cur = tuple(moved.split(","))
                start_line = number
            fill0 = int(options.get("fill0", fill0))
            fill1 = int(options.get("fill1", fill1))
        elif words[0] in ("lineto", "curveto"):
            end = (words[1], words[2]) if words[0] == "lineto" else (words[3], words[4])
            cur = end
    return runs


def main(paths):
    runs = [run for path in paths for run in open_runs(path)]
    for run in runs:
        print(run)
    return 1 if runs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
