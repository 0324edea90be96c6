#!/usr/bin/python3
"""Writes the render fixture movies' sources and the frames cairo draws for them.

Each scene is a stage of small shapes, one shape per depth, in pixels. From one description
this script writes the movie source movies/render_<scene>.mvs (made into a movie at build
time by the movie writer) and, in movie_render_table.txt, the frame cairo (pycairo, its
image surface and default antialiasing) draws for the same scene over the movie's opaque
white background: "scene <name> <width> <height>", then rows of RGB hex pixels.

Strokes of 1 and 3 pixels are left out: the renderer centres their straight horizontal and
vertical runs on pixel centres, so that they cover whole pixels, where cairo keeps them
where they are. Slivers thinner than a sub-row are left to the rasteriser's own tests.

Scene items: a path of M (move), L (line) and Q (quadratic curve) steps, a fill (solid
#RRGGBBAA, a linear gradient across x0..x1, a radial gradient about a centre, or the 8 x 8
checker bitmap scaled k times, repeated, not smoothed), an optional line (width, colour,
join, cap), and place options: a translation, a colour transform (multipliers of 256 and
offsets, as the movie applies them: c * m >> 8, then + a, clamped) and a clip depth (the
item then clips the items above it up to that depth). Every subpath of an item shares its
fill, which the movie fills by parity: cairo fills with the even-odd rule.

    /usr/bin/python3 make_movie_render_table.py
"""
import math
import os

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = ("#2e294eff", "#f2c14eff", 2)  # colours and cell size of the 8 x 8 bitmap


def rect(x0, y0, x1, y1):
    return [("M", x0, y0), ("L", x1, y0), ("L", x1, y1), ("L", x0, y1), ("L", x0, y0)]


def ellipse(cx, cy, rx, ry):
    k = 1 / math.cos(math.pi / 8)
    steps = [("M", cx + rx, cy)]
    for i in range(8):
        m, e = (i + 0.5) * math.pi / 4, (i + 1) * math.pi / 4
        steps.append(("Q", cx + rx * k * math.cos(m), cy + ry * k * math.sin(m), cx + rx * math.cos(e), cy + ry * math.sin(e)))
    return steps


def star(cx, cy, outer, inner, points=5):
    pts = []
    for i in range(points * 2):
        a = -math.pi / 2 + i * math.pi / points
        r = outer if i % 2 == 0 else inner
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return [("M",) + pts[0]] + [("L",) + p for p in pts[1:] + pts[:1]]


def pentagram(cx, cy, r):
    # Self-intersecting: its centre is outside under parity.
    pts = [(cx + r * math.cos(-math.pi / 2 + i * 4 * math.pi / 5), cy + r * math.sin(-math.pi / 2 + i * 4 * math.pi / 5)) for i in range(5)]
    return [("M",) + pts[0]] + [("L",) + p for p in pts[1:] + pts[:1]]


SCENES = [
    ("shapes", 64, 48, [
        {"path": [("M", 3.3, 2.1), ("L", 50.6, 9.7), ("L", 18.2, 44.9), ("L", 3.3, 2.1)], "fill": ("solid", "#3060c0ff")},
        {"path": pentagram(46, 26, 17), "fill": ("solid", "#e04020c0")},
        {"path": ellipse(28, 31, 17.6, 10.6), "fill": ("solid", "#20804080")},
        {"path": rect(36, 2, 62, 16) + rect(41, 6, 57, 12), "fill": ("solid", "#202020ff")},
    ]),
    ("gradients", 64, 48, [
        {"path": rect(2, 2, 62, 20), "fill": ("linear", [(0, "#ff0000ff"), (128, "#ffff00ff"), (255, "#0000ffff")], 2, 62)},
        {"path": ellipse(20, 34, 13, 13), "fill": ("radial", [(0, "#ffffffff"), (255, "#008040ff")], 20, 34, 13)},
        {"path": rect(36, 23, 62, 46), "fill": ("linear", [(0, "#00000000"), (255, "#a020a0ff")], 36, 62)},
    ]),
    ("bitmap_and_strokes", 64, 48, [
        {"path": rect(2, 2, 34, 26), "fill": ("bitmap", 2, 2, 2)},
        {"path": [("M", 40, 6), ("L", 58, 6), ("L", 58, 22)], "line": (4, "#2050a0ff", "round", "round")},
        {"path": [("M", 6, 34), ("L", 20, 44), ("L", 34, 31.5)], "line": (5, "#208040ff", "miter", "none")},
        {"path": [("M", 40.5, 30), ("L", 58, 30), ("L", 58, 43.5), ("L", 40.5, 43.5), ("L", 40.5, 30)],
         "fill": ("solid", "#f0d0a0ff"), "line": (4, "#804080ff", "bevel", "square")},
    ]),
    ("clip_and_colour", 64, 48, [
        {"path": rect(0, 0, 64, 48), "fill": ("solid", "#40a0ffff")},
        {"path": ellipse(30, 24, 20, 17), "fill": ("solid", "#000000ff"), "clip": 4},
        {"path": rect(0, 0, 32, 48), "fill": ("solid", "#ff8000ff")},
        {"path": rect(32, 0, 64, 48), "fill": ("linear", [(0, "#ffffffff"), (255, "#208020ff")], 32, 64)},
        {"path": rect(4, 30, 40, 46), "fill": ("solid", "#00c000ff"), "multiply": (256, 128, 256, 160), "add": (40, 0, -60, 0)},
        {"path": ellipse(50, 12, 10, 9), "fill": ("solid", "#c02080ff"), "multiply": (128, 256, 256, 256), "add": (0, 60, 0, 0)},
    ]),
]


def tw(v):
    return int(round(v * 20))


def rgba(text):
    v = int(text[1:], 16)
    return (v >> 24) & 255, (v >> 16) & 255, (v >> 8) & 255, v & 255


def transformed(colour, item):
    mult = item.get("multiply", (256, 256, 256, 256))
    add = item.get("add", (0, 0, 0, 0))
    return tuple(max(0, min(255, (c * m >> 8) + a)) for c, m, a in zip(colour, mult, add))


def movie_source(name, width, height, items):
    out = [f"# Written by make_movie_render_table.py: the scene {name}.", f"movie version=10 width={width} height={height} rate=24",
           "background #ffffff",
           f"bitmap 1 lossless width=8 height=8 fill={CHECKER[0]} checker={CHECKER[1]}:{CHECKER[2]}"]
    for index, item in enumerate(items):
        out.append(f"shape {index + 10} version=4")
        fill = item.get("fill")
        if fill and fill[0] == "solid":
            out.append(f"  fill solid {fill[1]}")
        elif fill and fill[0] == "linear":
            stops = ",".join(f"{r}:{c}" for r, c in fill[1])
            x0, x1 = fill[2], fill[3]
            out.append(f"  fill linear stops={stops} scale={(x1 - x0) * 20 / 32768:.6f} translate={tw((x0 + x1) / 2)},0")
        elif fill and fill[0] == "radial":
            stops = ",".join(f"{r}:{c}" for r, c in fill[1])
            out.append(f"  fill radial stops={stops} scale={fill[4] * 20 / 32768 * 2:.6f} translate={tw(fill[2])},{tw(fill[3])}")
        elif fill and fill[0] == "bitmap":
            out.append(f"  fill bitmap 1 nosmooth scale={20 * fill[1]} translate={tw(fill[2])},{tw(fill[3])}")
        line = item.get("line")
        if line:
            out.append(f"  line {tw(line[0])} {line[1]} join={line[2]} cap={line[3]}" + (" miter=4" if line[2] == "miter" else ""))
        styles = (" fill0=1" if fill else "") + (" line=1" if line else "")
        for step in item["path"]:
            if step[0] == "M":
                out.append(f"  style move={tw(step[1])},{tw(step[2])}{styles}")
            elif step[0] == "L":
                out.append(f"  lineto {tw(step[1])} {tw(step[2])}")
            else:
                out.append(f"  curveto {tw(step[1])} {tw(step[2])} {tw(step[3])} {tw(step[4])}")
        out.append("end")
    for index, item in enumerate(items):
        options = ""
        if "multiply" in item:
            m = item["multiply"]
            options += f" multiply={m[0]},{m[1]},{m[2]},{m[3]}"
        if "add" in item:
            a = item["add"]
            options += f" add={a[0]},{a[1]},{a[2]},{a[3]}"
        if "clip" in item:
            options += f" clip={item['clip']}"
        out.append(f"place {index + 10} depth={index + 1}{options}")
    out.append("frame")
    return "\n".join(out) + "\n"


def cairo_path(ctx, steps):
    # Points snap to twips, as the movie stores them.
    x = y = 0
    start = None
    for step in steps:
        p = [tw(v) / 20 for v in step[1:]]
        if step[0] == "M":
            ctx.move_to(*p)
            start = p
        elif step[0] == "L" and p == start:
            # Back at the start: the movie closes the outline there with a join.
            ctx.close_path()
        elif step[0] == "L":
            ctx.line_to(*p)
        else:
            cx, cy, ex, ey = p
            ctx.curve_to(x + 2 / 3 * (cx - x), y + 2 / 3 * (cy - y), ex + 2 / 3 * (cx - ex), ey + 2 / 3 * (cy - ey), ex, ey)
        x, y = p[-2], p[-1]


def cairo_source(fill, item):
    def colour(text):
        r, g, b, a = transformed(rgba(text), item)
        return r / 255, g / 255, b / 255, a / 255

    kind = fill[0]
    if kind == "solid":
        return cairo.SolidPattern(*colour(fill[1]))
    if kind in ("linear", "radial"):
        if kind == "linear":
            pattern = cairo.LinearGradient(fill[2], 0, fill[3], 0)
        else:
            pattern = cairo.RadialGradient(fill[2], fill[3], 0, fill[2], fill[3], fill[4])
        for ratio, text in fill[1]:
            pattern.add_color_stop_rgba(ratio / 255, *colour(text))
        return pattern
    scale, tx, ty = fill[1], fill[2], fill[3]
    cells = cairo.ImageSurface(cairo.FORMAT_ARGB32, 8, 8)
    c = cairo.Context(cells)
    first, second, size = CHECKER
    for y in range(8):
        for x in range(8):
            c.set_source_rgba(*colour(first if (x // size + y // size) % 2 == 0 else second))
            c.rectangle(x, y, 1, 1)
            c.fill()
    pattern = cairo.SurfacePattern(cells)
    pattern.set_extend(cairo.EXTEND_REPEAT)
    pattern.set_filter(cairo.FILTER_NEAREST)
    matrix = cairo.Matrix(scale, 0, 0, scale, tx, ty)
    matrix.invert()
    pattern.set_matrix(matrix)
    return pattern


def cairo_frame(width, height, items):
    surface = cairo_surface(width, height, items)
    data = surface.get_data()
    stride = surface.get_stride()
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            b, g, r = data[y * stride + x * 4], data[y * stride + x * 4 + 1], data[y * stride + x * 4 + 2]
            row.append(f"{r:02x}{g:02x}{b:02x}")
        rows.append("row " + " ".join(row))
    return rows


def cairo_surface(width, height, items):
    """The scene drawn over a white background, as an RGB image surface."""
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    clip_until = None
    for depth, item in enumerate(items, start=1):
        if clip_until is not None and depth > clip_until:
            ctx.restore()
            clip_until = None
        if "clip" in item:
            ctx.save()
            cairo_path(ctx, item["path"])
            ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
            ctx.clip()
            clip_until = item["clip"]
            continue
        if item.get("fill"):
            cairo_path(ctx, item["path"])
            ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
            ctx.set_source(cairo_source(item["fill"], item))
            ctx.fill()
        if item.get("line"):
            width_px, text, join, cap = item["line"]
            cairo_path(ctx, item["path"])
            ctx.set_line_width(width_px)
            ctx.set_line_join({"round": cairo.LINE_JOIN_ROUND, "bevel": cairo.LINE_JOIN_BEVEL, "miter": cairo.LINE_JOIN_MITER}[join])
            ctx.set_line_cap({"round": cairo.LINE_CAP_ROUND, "square": cairo.LINE_CAP_SQUARE, "none": cairo.LINE_CAP_BUTT}[cap])
            ctx.set_miter_limit(4)
            ctx.set_source(cairo_source(("solid", text), item))
            ctx.stroke()
    if clip_until is not None:
        ctx.restore()
    surface.flush()
    return surface


def main():
    os.makedirs(os.path.join(HERE, "movies"), exist_ok=True)
    table = [f"# Generated by make_movie_render_table.py with cairo {cairo.cairo_version_string()}"]
    for name, width, height, items in SCENES:
        with open(os.path.join(HERE, "movies", f"render_{name}.mvs"), "w") as out:
            out.write(movie_source(name, width, height, items))
        table.append(f"scene {name} {width} {height}")
        table += cairo_frame(width, height, items)
    with open(os.path.join(HERE, "movie_render_table.txt"), "w") as out:
        out.write("\n".join(table) + "\n")


if __name__ == "__main__":
    main()
