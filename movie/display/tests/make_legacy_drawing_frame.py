#!/usr/bin/python3
"""Writes the legacy drawing scene: the calls a test makes through the legacy engine's drawing
natives (legacy_drawing_calls.txt) and the frame cairo draws for the same scene
(legacy_drawing_frame.png, over a white stage of the blank fixture's size).

Each item is drawn into an empty clip of its own, made at the next depth, so that fills and
lines of one item never meet another's. The calls, one a line, in pixels:
    clip NAME DEPTH                      createEmptyMovieClip on the root; the calls below draw in it
    beginFill RGB ALPHA                  colour as a number, alpha in percent
    beginGradientFill KIND RGB,.. ALPHA,.. RATIO,.. X Y W H   a box matrix without rotation
    lineStyle THICKNESS RGB ALPHA CAPS JOINT
    moveTo X Y / lineTo X Y / curveTo CX CY X Y / endFill
Alphas in percent reach the renderer as percent * 255 / 100; cairo gets the same value.

    /usr/bin/python3 make_legacy_drawing_frame.py
"""
import os

import cairo

from make_movie_render_table import cairo_surface, ellipse, pentagram, rect

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 96, 72

# (fill, line, path): fill ("solid", rgb, percent) or (kind, [(ratio, rgb, percent)], x, y, w, h);
# line (thickness, rgb, percent, caps, joint) or None.
ITEMS = [
    (("solid", 0x3060C0, 100), None, [("M", 3.3, 2.1), ("L", 50.6, 9.7), ("L", 18.2, 44.9), ("L", 3.3, 2.1)]),
    (("solid", 0xE04020, 75), None, pentagram(46, 26, 17)),
    (("solid", 0x208040, 50), None, ellipse(28, 31, 17.6, 10.6)),
    (("solid", 0x202020, 100), None, rect(36, 2, 62, 16) + rect(41, 6, 57, 12)),
    (("linear", [(0, 0xFF0000, 100), (128, 0xFFFF00, 100), (255, 0x0000FF, 100)], 2, 50, 60, 20), None, rect(2, 50, 62, 70)),
    (("radial", [(0, 0xFFFFFF, 100), (255, 0x008040, 100)], 67, 7, 26, 26), None, ellipse(80, 20, 13, 13)),
    (None, (4, 0x2050A0, 100, "round", "round"), [("M", 66, 40), ("L", 92, 40), ("L", 92, 66)]),
    (("solid", 0xF0D0A0, 100), (4, 0x804080, 100, "square", "bevel"),
     [("M", 68.5, 46), ("L", 86, 46), ("L", 86, 62.5), ("L", 68.5, 62.5), ("L", 68.5, 46)]),
]


def colour(rgb, percent):
    return f"#{rgb:06x}{percent * 255 // 100:02x}"


def number(v):
    return f"{v:.6f}".rstrip("0").rstrip(".")


def calls_of(index, fill, line, path):
    out = [f"clip c{index} {index + 1}"]
    if line:
        out.append(f"lineStyle {line[0]} {line[1]} {line[2]} {line[3]} {line[4]}")
    if fill and fill[0] == "solid":
        out.append(f"beginFill {fill[1]} {fill[2]}")
    elif fill:
        stops = fill[1]
        out.append(f"beginGradientFill {fill[0]} " + ",".join(str(s[1]) for s in stops) + " "
                   + ",".join(str(s[2]) for s in stops) + " " + ",".join(str(s[0]) for s in stops) + " "
                   + " ".join(number(v) for v in fill[2:]))
    names = {"M": "moveTo", "L": "lineTo", "Q": "curveTo"}
    for step in path:
        out.append(names[step[0]] + " " + " ".join(number(v) for v in step[1:]))
    if fill:
        out.append("endFill")
    return out


def scene_item(fill, line, path):
    """The item in the render table's form, which cairo_surface draws."""
    item = {"path": path}
    if fill and fill[0] == "solid":
        item["fill"] = ("solid", colour(fill[1], fill[2]))
    elif fill:
        stops = [(ratio, colour(rgb, percent)) for ratio, rgb, percent in fill[1]]
        x, y, w, h = fill[2:]
        if fill[0] == "linear":
            item["fill"] = ("linear", stops, x, x + w)
        else:
            item["fill"] = ("radial", stops, x + w / 2, y + h / 2, w / 2)
    if line:
        caps = {"round": "round", "square": "square", "none": "none"}[line[3]]
        item["line"] = (line[0], colour(line[1], line[2]), line[4], caps)
    return item


def main():
    calls = ["# Written by make_legacy_drawing_frame.py: the legacy drawing scene's calls."]
    for index, (fill, line, path) in enumerate(ITEMS):
        calls += calls_of(index, fill, line, path)
    with open(os.path.join(HERE, "legacy_drawing_calls.txt"), "w") as out:
        out.write("\n".join(calls) + "\n")
    surface = cairo_surface(WIDTH, HEIGHT, [scene_item(*item) for item in ITEMS])
    surface.write_to_png(os.path.join(HERE, "legacy_drawing_frame.png"))


if __name__ == "__main__":
    main()
