#!/usr/bin/python3
"""Writes graphics_scene_table.txt: drawings made through the drawing commands and the frames
cairo draws for them.

Each scene is a list of drawing calls on one node at the stage's origin, in pixels:

    draw fill <rrggbb> <alpha>                  beginFill
    draw gradient <linear|radial> <pad|reflect|repeat> <a b c d tx ty> <rrggbb:alpha:ratio>...
                                                beginGradientFill (matrix in pixels, as given to
                                                the script's Matrix; the gradient box is
                                                -819.2..819.2 pixels before it)
    draw bitmap <cell> <repeat|clamp> <a b c d tx ty>
                                                beginBitmapFill of a 4 x 4 checker of cell-pixel
                                                squares (blue 0000c0 and yellow e0e000,
                                                blue at the top left), nearest sampling
    draw endfill
    draw line <width> <rrggbb> <alpha> <round|none|square> <round|bevel|miter> <miterLimit>
                                                lineStyle (width in whole pixels)
    draw noline                                 lineStyle()
    draw move x y | lineto x y | curve cx cy ax ay | cubic c1x c1y c2x c2y ax ay
    draw rect x y w h                           drawRect: a move and four lines
    draw path <evenOdd|nonZero> <commands> / <data>
                                                drawPath (commands as integers)
    draw triangles <vertices...> [/ indices...] drawTriangles
    draw clear                                  clear

The model below follows how the renderer turns the calls into paints: each fill takes the
edges drawn while it is current (made at its first edge, closed back to its subpath's start
at every move, new fill and end fill) and each stroke the segments between two moves or line
styles; paints stack in the order they were made. cairo (pycairo, image surface, default
antialiasing) paints them over an opaque white stage; the frame follows as rows of RGB hex
pixels.

    /usr/bin/python3 make_graphics_scene_table.py > graphics_scene_table.txt
"""
import cairo

SCENES = [
    ("curves_and_winding", 64, 48, [
        "draw fill 3060c0 1",
        "draw move 4 4",
        "draw curve 30 -6 28 20",
        "draw curve 16 30 4 20",
        "draw endfill",
        # A self-crossing star: even-odd leaves its centre empty.
        "draw fill e04020 0.75",
        "draw move 44 3",
        "draw lineto 52.8 30.2",
        "draw lineto 30 13.4",
        "draw lineto 58 13.4",
        "draw lineto 35.2 30.2",
        "draw endfill",
        # Two squares the same way round: non-zero fills their union, even-odd cuts the overlap.
        "draw fill 20a040 1",
        "draw path nonZero 1 2 2 2 2 1 2 2 2 2 / 4 26 18 26 18 40 4 40 4 26 10 32 24 32 24 46 10 46 10 32",
        "draw fill 8040a0 1",
        "draw path evenOdd 1 2 2 2 2 1 2 2 2 2 / 30 30 44 30 44 44 30 44 30 30 36 34 50 34 50 47 36 47 36 34",
        "draw fill c08000 1",
        "draw path nonZero 1 6 2 / 52 36 56 24 68 40 60 46 52 46",
        "draw endfill",
    ]),
    ("strokes", 64, 48, [
        "draw line 4 2050a0 1 round round 3",
        "draw move 6 8",
        "draw lineto 28 8",
        "draw lineto 28 24",
        "draw line 3 a03020 1 square bevel 3",
        "draw move 36 6",
        "draw lineto 58 14",
        "draw lineto 40 22",
        "draw line 5 208040 1 none miter 3",
        "draw move 6 32",
        "draw lineto 20 44",
        "draw lineto 34 31.5",
        "draw line 2 804080 0.75 none miter 3",
        "draw rect 41 30 17 13",
        "draw line 3 c06000 1 round round 3",
        "draw move 2 46",
        "draw curve 20 30 38 46",
        "draw noline",
        "draw lineto 60 2",
    ]),
    ("fills_and_strokes", 64, 48, [
        "draw gradient linear pad 0.02 0 0 0.02 20 12 ff0000:1:0 0000ff:1:255",
        "draw line 2 000000 1 round round 3",
        "draw rect 2 2 36 20",
        "draw endfill",
        "draw noline",
        "draw gradient radial pad 0.015 0 0 0.015 50 12 ffffff:1:0 208020:1:160 000000:1:255",
        "draw move 50 0",
        "draw curve 62 0 62 12",
        "draw curve 62 24 50 24",
        "draw curve 38 24 38 12",
        "draw curve 38 0 50 0",
        "draw endfill",
        "draw bitmap 2 repeat 1 0 0 1 0 0",
        "draw rect 3 27 26 18",
        "draw endfill",
        "draw fill 6070ff 0.6",
        "draw triangles 34 26 62 30 40 46 44 28 60 44 34 44",
        "draw endfill",
    ]),
    ("cleared_and_redrawn", 48, 40, [
        "draw fill ff0000 1",
        "draw rect 0 0 48 40",
        "draw clear",
        # lineTo with no move starts at the origin.
        "draw line 3 2040c0 1 round round 3",
        "draw lineto 40 30",
        "draw lineto 44 6",
        "draw noline",
        "draw fill 30a030 0.5",
        "draw move 10 30",
        "draw lineto 30 10",
        "draw lineto 40 36",
    ]),
]


def argb(hex_colour, alpha):
    value = int(hex_colour, 16)
    return ((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0, (value & 255) / 255.0, alpha


def checker_surface(cell):
    size = 4 * cell
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)
    for y in range(4):
        for x in range(4):
            ctx.set_source_rgb(*((0, 0, 0xc0 / 255.0) if (x + y) % 2 == 0 else (0xe0 / 255.0, 0xe0 / 255.0, 0)))
            ctx.rectangle(x * cell, y * cell, cell, cell)
            ctx.fill()
    surface.flush()
    return surface


def paint_source(spec):
    """The cairo source of a fill or line spec."""
    kind = spec[0]
    if kind == "solid":
        return cairo.SolidPattern(*argb(spec[1], spec[2]))
    if kind == "gradient":
        _, shape, spread, m, stops = spec
        if shape == "linear":
            pattern = cairo.LinearGradient(-16384, 0, 16384, 0)
        else:
            pattern = cairo.RadialGradient(0, 0, 0, 0, 0, 16384)
        for colour, alpha, ratio in stops:
            pattern.add_color_stop_rgba(ratio / 255.0, *argb(colour, alpha))
        pattern.set_extend({"pad": cairo.EXTEND_PAD, "reflect": cairo.EXTEND_REFLECT,
                            "repeat": cairo.EXTEND_REPEAT}[spread])
        # Gradient box units to pixels: 20 twips a pixel after the script's matrix.
        matrix = cairo.Matrix(m[0] / 20.0, m[1] / 20.0, m[2] / 20.0, m[3] / 20.0, m[4], m[5])
        matrix.invert()
        pattern.set_matrix(matrix)
        return pattern
    _, cell, repeat, m = spec
    pattern = cairo.SurfacePattern(checker_surface(cell))
    pattern.set_filter(cairo.FILTER_NEAREST)
    pattern.set_extend(cairo.EXTEND_REPEAT if repeat == "repeat" else cairo.EXTEND_PAD)
    matrix = cairo.Matrix(*m)
    matrix.invert()
    pattern.set_matrix(matrix)
    return pattern


class Model:
    """The paints a list of drawing calls makes, in the order they are made."""

    def __init__(self):
        self.clear()

    def clear(self):
        self.paints = []
        self.fill = None
        self.fill_paint = None
        self.rule = "evenodd"
        self.line = None
        self.stroke = None
        self.pen = (0.0, 0.0)
        self.start = (0.0, 0.0)
        self.has_edges = False
        self.returned = True

    # Fills.
    def fill_path(self):
        if self.fill is None:
            return None
        if self.fill_paint is None:
            self.fill_paint = {"kind": "fill", "source": self.fill, "rule": self.rule, "ops": [], "at": None}
            self.paints.append(self.fill_paint)
        return self.fill_paint

    def fill_segment(self, start, op):
        paint = self.fill_path()
        if paint is None:
            return
        if paint["at"] != start:
            paint["ops"].append(("move", start))
        paint["ops"].append(op)
        paint["at"] = op[-1]

    def close_fill(self):
        if self.fill is not None and self.has_edges and not self.returned:
            self.fill_segment(self.pen, ("line", self.start))
            self.returned = True

    # Strokes.
    def stroke_segment(self, start, op):
        if self.line is None:
            return
        if self.stroke is None:
            self.stroke = {"kind": "stroke", "line": self.line, "ops": [("move", start)]}
            self.paints.append(self.stroke)
        self.stroke["ops"].append(op)

    def end_stroke(self):
        self.stroke = None

    def segment(self, op):
        start = self.pen
        if self.fill is not None:
            self.fill_segment(start, op)
            self.has_edges = True
            self.returned = op[-1] == self.start
        self.stroke_segment(start, op)
        self.pen = op[-1]

    def move(self, point):
        self.close_fill()
        self.end_stroke()
        self.has_edges = False
        self.returned = True
        self.pen = self.start = point

    def begin_fill(self, source):
        self.close_fill()
        self.fill = source
        self.fill_paint = None
        self.rule = "evenodd"
        self.start = self.pen
        self.has_edges = False
        self.returned = True

    def end_fill(self):
        self.close_fill()
        self.fill = None
        self.fill_paint = None
        self.start = self.pen
        self.has_edges = False
        self.returned = True

    def path(self, winding, commands, data):
        # The list breaks the subpath before a path, and the path's fill paints above.
        self.move_break()
        self.end_stroke()
        self.fill_paint = None
        self.rule = "nonzero" if winding == "nonZero" else "evenodd"
        points = [(data[i], data[i + 1]) for i in range(0, len(data) - 1, 2)] + [(0.0, 0.0)]
        codes = commands + [1]
        steps = []
        at = 0
        for code in codes:
            need = {0: 0, 1: 1, 2: 1, 3: 2, 4: 2, 5: 2, 6: 3}.get(code)
            if need is None or at + need > len(points):
                break
            args = points[at:at + need]
            at += need
            if code in (4, 5):
                args = args[1:]
                code = 1 if code == 4 else 2
            if code != 0:
                steps.append((code, args))
        open_fill = False
        start = self.pen
        for i, (code, args) in enumerate(steps):
            if code == 1:
                if open_fill and self.pen != start:
                    self.fill_segment(self.pen, ("line", start))
                self.end_stroke()
                self.pen = args[0]
                open_fill = False
                continue
            if self.fill is not None and not open_fill and i + 1 < len(steps) and steps[i + 1][0] != 1:
                open_fill = True
                start = self.pen
            op = {2: lambda a: ("line", a[0]), 3: lambda a: ("curve", a[0], a[1]),
                  6: lambda a: ("cubic", a[0], a[1], a[2])}[code](args)
            if open_fill:
                self.fill_segment(self.pen, op)
            self.stroke_segment(self.pen, op)
            self.pen = op[-1]
        self.end_stroke()
        self.rule = "evenodd"
        self.start = self.pen
        self.has_edges = False
        self.returned = True

    def move_break(self):
        self.close_fill()
        self.end_stroke()
        self.has_edges = False
        self.returned = True

    def triangles(self, vertices, indices):
        self.move_break()
        points = [(vertices[i], vertices[i + 1]) for i in range(0, len(vertices) - 1, 2)]
        corners = indices if indices else list(range(len(points) // 3 * 3))
        for t in range(len(corners) // 3):
            a, b, c = (points[k] for k in corners[3 * t:3 * t + 3])
            if self.fill is not None:
                self.paints.append({"kind": "fill", "source": self.fill, "rule": "evenodd",
                                    "ops": [("move", a), ("line", b), ("line", c), ("line", a)], "at": a})
            if self.line is not None:
                self.paints.append({"kind": "stroke", "line": self.line,
                                    "ops": [("move", a), ("line", b), ("line", c), ("line", a)]})
        self.fill_paint = None

    def finish(self):
        self.close_fill()
        self.end_stroke()


def run(lines):
    model = Model()
    for line in lines:
        words = line.split()[1:]
        op, args = words[0], words[1:]
        numbers = lambda: [float(w) for w in args]
        if op == "fill":
            model.begin_fill(("solid", args[0], float(args[1])))
        elif op == "gradient":
            m = [float(w) for w in args[2:8]]
            stops = [(s.split(":")[0], float(s.split(":")[1]), int(s.split(":")[2])) for s in args[8:]]
            model.begin_fill(("gradient", args[0], args[1], m, stops))
        elif op == "bitmap":
            model.begin_fill(("bitmap", int(args[0]), args[1], [float(w) for w in args[2:8]]))
        elif op == "endfill":
            model.end_fill()
        elif op == "line":
            model.end_stroke()
            model.line = (int(round(float(args[0]))), args[1], float(args[2]), args[3], args[4], float(args[5]))
        elif op == "noline":
            model.end_stroke()
            model.line = None
        elif op == "move":
            model.move(tuple(numbers()))
        elif op == "lineto":
            model.segment(("line", tuple(numbers())))
        elif op == "curve":
            n = numbers()
            model.segment(("curve", (n[0], n[1]), (n[2], n[3])))
        elif op == "cubic":
            n = numbers()
            model.segment(("cubic", (n[0], n[1]), (n[2], n[3]), (n[4], n[5])))
        elif op == "rect":
            x, y, w, h = numbers()
            model.move((x, y))
            for point in ((x + w, y), (x + w, y + h), (x, y + h), (x, y)):
                model.segment(("line", point))
        elif op == "path":
            split = args.index("/")
            model.path(args[0], [int(w) for w in args[1:split]], [float(w) for w in args[split + 1:]])
        elif op == "triangles":
            if "/" in args:
                split = args.index("/")
                model.triangles([float(w) for w in args[:split]], [int(w) for w in args[split + 1:]])
            else:
                model.triangles(numbers(), [])
        elif op == "clear":
            model.clear()
    model.finish()
    return model.paints


def trace(ctx, ops):
    at = (0.0, 0.0)
    for op in ops:
        if op[0] == "move":
            ctx.move_to(*op[1])
        elif op[0] == "line":
            ctx.line_to(*op[1])
        elif op[0] == "curve":
            (cx, cy), (ax, ay) = op[1], op[2]
            ctx.curve_to(at[0] + 2 / 3 * (cx - at[0]), at[1] + 2 / 3 * (cy - at[1]),
                         ax + 2 / 3 * (cx - ax), ay + 2 / 3 * (cy - ay), ax, ay)
        else:
            ctx.curve_to(*op[1], *op[2], *op[3])
        at = op[-1]


def render(width, height, lines):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    for paint in run(lines):
        ctx.new_path()
        trace(ctx, paint["ops"])
        if paint["kind"] == "fill":
            ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD if paint["rule"] == "evenodd" else cairo.FILL_RULE_WINDING)
            ctx.set_source(paint_source(paint["source"]))
            ctx.fill()
            continue
        width_px, colour, alpha, caps, joints, miter = paint["line"]
        ops = paint["ops"]
        if len(ops) > 2 and ops[-1][-1] == ops[0][1]:
            ctx.close_path()
        # A line of width 0 is a hairline of one pixel.
        ctx.set_line_width(max(width_px, 1))
        ctx.set_line_cap({"round": cairo.LINE_CAP_ROUND, "none": cairo.LINE_CAP_BUTT, "square": cairo.LINE_CAP_SQUARE}[caps])
        ctx.set_line_join({"round": cairo.LINE_JOIN_ROUND, "bevel": cairo.LINE_JOIN_BEVEL, "miter": cairo.LINE_JOIN_MITER}[joints])
        ctx.set_miter_limit(miter)
        ctx.set_source(cairo.SolidPattern(*argb(colour, alpha)))
        ctx.stroke()
    surface.flush()
    data = surface.get_data()
    stride = surface.get_stride()
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            b, g, r = data[y * stride + 4 * x], data[y * stride + 4 * x + 1], data[y * stride + 4 * x + 2]
            row.append("%02x%02x%02x" % (r, g, b))
        rows.append("row " + " ".join(row))
    return rows


def main():
    print("# Generated by make_graphics_scene_table.py with cairo %s" % cairo.cairo_version_string())
    for name, width, height, lines in SCENES:
        print("scene %s %d %d" % (name, width, height))
        for line in lines:
            print(line)
        for row in render(width, height, lines):
            print(row)


if __name__ == "__main__":
    main()
