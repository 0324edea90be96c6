#!/usr/bin/python3
"""Writes render_scene_table.txt: display scenes and the frames cairo draws for them.

Each scene is a list of nodes, children of the stage in paint order, in pixels:

    node <name> <kind> <argb> <rule> <coordinates...> [mask=<name>] [maskonly]
         [blend=multiply] [cached] [alpha=<multiplier of 256>] [move=<dx>,<dy>]
         [width=<pixels> join=<round|bevel|miter> cap=<round|square|butt>]

kind is poly (x y pairs), ellipse (a bounding box, drawn as eight quadratic arcs with
their control points at radius / cos(22.5 degrees), the same outline the test draws) or
stroke (a polyline stroked with the width, join and cap; miter limit 3; a polyline that
ends where it starts is closed with a join). A
maskonly node is not painted; a node with mask=<name> is clipped by that node's outline.
cairo (pycairo, its image surface and default antialiasing) paints each scene over an
opaque white stage; the frame follows as rows of RGB hex pixels. The renderer's frame must
come within the PSNR the test states.

    /usr/bin/python3 make_render_scene_table.py > render_scene_table.txt
"""
import math

import cairo

SCENES = [
    ("shapes", 64, 48, [
        "node tri poly ff3060c0 nonzero 3.3 2.1 50.6 9.7 18.2 44.9",
        "node star poly c0e04020 evenodd 40 3 48.8 30.2 26 13.4 54 13.4 31.2 30.2",
        "node oval ellipse 80208040 nonzero 10.5 20.25 45.75 41.5",
        "node sliver poly ff000000 nonzero 2 46 62 46.3 62 46.4",
    ]),
    ("masks_and_blends", 64, 48, [
        "node back poly ff40a0ff nonzero 0 0 64 0 64 48 0 48",
        "node hole ellipse ff000000 nonzero 12.2 6.7 51.9 41.3 maskonly",
        "node content poly ffff8000 nonzero 0 0 40 0 40 48 0 48 mask=hole",
        "node band poly ff808080 nonzero 20 10 60 10 60 30 20 30 blend=multiply",
        "node faint poly ff00c000 nonzero 4 34 30 34 30 46 4 46 alpha=96",
    ]),
    ("strokes", 64, 48, [
        "node a stroke ff2050a0 nonzero 6 8 28 8 28 24 width=4 join=round cap=round",
        "node b stroke ffa03020 nonzero 36 6 58 14 40 22 width=3.5 join=bevel cap=square",
        "node c stroke ff208040 nonzero 6 32 20 44 34 31.5 width=5 join=miter cap=butt",
        "node d stroke c0804080 nonzero 40.5 30 58 30 58 43.5 40.5 43.5 40.5 30 width=2.5 join=miter cap=butt",
    ]),
    ("cached_group", 48, 40, [
        "node disc ellipse ff2040c0 nonzero 4.6 3.3 30.1 27.8 cached move=6,5",
        "node wedge poly a0c02020 nonzero 10 30 40 12 44 38 cached move=-2,0",
    ]),
]


def parse(line):
    words = line.split()
    node = {"name": words[1], "kind": words[2], "argb": int(words[3], 16), "rule": words[4],
            "coords": [], "mask": None, "maskonly": False, "blend": None, "cached": False,
            "alpha": 256, "move": (0, 0), "width": 0, "join": "round", "cap": "round"}
    for word in words[5:]:
        if word.startswith("mask="):
            node["mask"] = word[5:]
        elif word == "maskonly":
            node["maskonly"] = True
        elif word.startswith("blend="):
            node["blend"] = word[6:]
        elif word == "cached":
            node["cached"] = True
        elif word.startswith("alpha="):
            node["alpha"] = int(word[6:])
        elif word.startswith("width="):
            node["width"] = float(word[6:])
        elif word.startswith("join="):
            node["join"] = word[5:]
        elif word.startswith("cap="):
            node["cap"] = word[4:]
        elif word.startswith("move="):
            dx, dy = word[5:].split(",")
            node["move"] = (float(dx), float(dy))
        else:
            node["coords"].append(float(word))
    return node


def outline(ctx, node):
    c = node["coords"]
    dx, dy = node["move"]
    if node["kind"] in ("poly", "stroke"):
        ctx.move_to(c[0] + dx, c[1] + dy)
        closed = node["kind"] == "poly" or (c[0], c[1]) == (c[-2], c[-1])
        points = range(2, len(c) - 2 if closed and node["kind"] == "stroke" else len(c), 2)
        for i in points:
            ctx.line_to(c[i] + dx, c[i + 1] + dy)
        if closed:
            ctx.close_path()
        return
    # The test rounds every point to whole twips before it is mapped.
    tw = lambda v: round(v * 20) / 20.0
    x1, y1, x2, y2 = (tw(v) for v in c)
    cx, cy, rx, ry = (x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2, (y2 - y1) / 2
    k = 1 / math.cos(math.pi / 8)

    def at(angle, scale):
        return (tw(cx + rx * scale * math.cos(angle)) + dx, tw(cy + ry * scale * math.sin(angle)) + dy)

    ctx.move_to(*at(0, 1))
    for i in range(8):
        a0, a1 = i * math.pi / 4, (i + 1) * math.pi / 4
        p0, q, p2 = at(a0, 1), at((a0 + a1) / 2, k), at(a1, 1)
        ctx.curve_to(p0[0] + 2 / 3 * (q[0] - p0[0]), p0[1] + 2 / 3 * (q[1] - p0[1]),
                     p2[0] + 2 / 3 * (q[0] - p2[0]), p2[1] + 2 / 3 * (q[1] - p2[1]), p2[0], p2[1])
    ctx.close_path()


def draw(name, width, height, lines):
    nodes = [parse(line) for line in lines]
    by_name = {n["name"]: n for n in nodes}
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    for node in nodes:
        if node["maskonly"]:
            continue
        ctx.save()
        if node["mask"]:
            outline(ctx, by_name[node["mask"]])
            ctx.clip()
        outline(ctx, node)
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD if node["rule"] == "evenodd" else cairo.FILL_RULE_WINDING)
        argb = node["argb"]
        alpha = ((argb >> 24) & 0xFF) / 255.0 * min(node["alpha"], 256) / 256.0
        ctx.set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                            alpha)
        if node["blend"] == "multiply":
            ctx.set_operator(cairo.OPERATOR_MULTIPLY)
        if node["kind"] == "stroke":
            ctx.set_line_width(node["width"])
            ctx.set_miter_limit(3)
            ctx.set_line_join({"round": cairo.LINE_JOIN_ROUND, "bevel": cairo.LINE_JOIN_BEVEL,
                               "miter": cairo.LINE_JOIN_MITER}[node["join"]])
            ctx.set_line_cap({"round": cairo.LINE_CAP_ROUND, "square": cairo.LINE_CAP_SQUARE,
                              "butt": cairo.LINE_CAP_BUTT}[node["cap"]])
            ctx.stroke()
        else:
            ctx.fill()
        ctx.restore()
    surface.flush()
    data = surface.get_data()
    stride = surface.get_stride()
    print(f"scene {name} {width} {height}")
    for line in lines:
        print(line)
    for y in range(height):
        row = []
        for x in range(width):
            o = y * stride + x * 4
            b, g, r = data[o], data[o + 1], data[o + 2]
            row.append(f"{r:02x}{g:02x}{b:02x}")
        print("row " + " ".join(row))


def main():
    print("# Generated by make_render_scene_table.py with cairo " + cairo.cairo_version_string())
    for name, width, height, lines in SCENES:
        draw(name, width, height, lines)


if __name__ == "__main__":
    main()
