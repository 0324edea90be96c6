#!/usr/bin/python3
"""Draws with cairo the bench frame the render test compares the software renderer's with.

The scene: a lit burner on the bench and a 250 mL beaker standing over it, holding a layer of
sulfur under a layer of water. The pictures come from the apparatus art the movie writer makes
the library from (app/timeline/Apparatus.mvs): this script reads its shapes and sprites, takes
each view's symbol, frames and children as the views' code leaves them, adds the layers the
vessel's layer views draw (app/timeline/Layers.mvs: the colour of the portion seen through the
layer's body, and its surface line; given below as the test reads them from the views), and draws the whole over the bench's desk with cairo (pycairo, its image surface and
default antialiasing). It writes the part of the stage around the scene as
bench_frame_reference.png.

The third scene: the same beaker alone, holding a copper sulfate solution (the water's layer and
the dissolved salt's view over it), written as solution_frame_reference.png.

The fourth scene: the same beaker, empty, burning: its effect clip on the flame's frame
BURNING_FRAME, tinted whole with the burning substance's colour (the colour transform the vessel
sets keeps each pixel's alpha and takes the colour), written as burning_frame_reference.png.

The second scene: the same beaker, empty, exploded on the desk, its explosion clip at the frame
EXPLOSION_FRAME (the vessel's body, shadow and label hidden), written as
explosion_frame_reference.png.

Shapes are filled as the movie fills them: each fill style's edges by parity (cairo's even-odd
rule), the styles in their order, then the lines, with round caps and joins (the art's shapes
are of the version without line options). Gradients span the movie's gradient square of
32768 twips under the fill's matrix.

    /usr/bin/python3 make_bench_frame.py
"""
import math
import os
import re

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "..", "..", "timeline", "Apparatus.mvs")

# The scene, in stage pixels; the test builds the same bench.
BURNER = (512, 700)
BEAKER = (512, 537)
# The bench's items are sized by the screen's base scale (the test's screen gives 1.6); the desk
# fills the stage behind them, centred.
ITEM_SCALE = 1.6
DESK = (512, 384)
# The layers from the bottom up: colour, the colour's alpha, the height of the body's middle
# piece in pixels (the volume's share of the 250 mL beaker drawn 85 high: sulfur 60 / 2.07 mL,
# water 80 mL) and whether the surface line shows, as the vessel's layer views hold them (the
# test checks that they do).
LAYERS = [(0xF2E600, 1.0, 10, True), (0xCCE6FF, 0.3, 27, True)]
# The body's bottom and top pieces are a pixel tall each; the surface line is a white band
# 1.4 pixels tall at the top of the middle piece (app/timeline/Layers.mvs).
PIECE = 1
SURFACE = (1, 1, 1, 0x70 / 255)
LAYER_WIDTH = 94.55
# The part of the stage the reference keeps.
CROP = (392, 300, 240, 440)
# The third scene: the beaker alone holding 100 g of water with 16 g of copper sulfate dissolved
# in it; the solution's view stands at the water's place, as tall as the water, tinted with the
# salt's solution colour paler by its concentration (its alpha as the test reads it), without a
# surface line of its own.
SOLUTION_ALPHA = 0.353038
SOLUTION = [(0xCCE6FF, 0.3, 34, True, 0), (0x1E90FF, SOLUTION_ALPHA, 34, False, 0)]
SOLUTION_CROP = (392, 300, 240, 260)
# The explosion clip's frame drawn, and the part of the stage around the fireball.
EXPLOSION_FRAME = 7
EXPLOSION_CROP = (312, 190, 400, 380)
# The burning scene: the effect clip's frame drawn (the flame standing still, before its loop),
# the colour of the burning substance and the part of the stage around the flame.
BURNING_FRAME = 10
BURNING_COLOUR = 0xFF7F00
BURNING_CROP = (412, 150, 200, 410)


def depth_scale(y):
    return (y - 274) / 494 * 0.4 + 0.7


def colour(text):
    v = text[1:]
    r, g, b = int(v[0:2], 16), int(v[2:4], 16), int(v[4:6], 16)
    a = int(v[6:8], 16) if len(v) == 8 else 255
    return r / 255, g / 255, b / 255, a / 255


def matrix_of(options):
    """scale, rotate, translate (applied in that order) or a whole matrix, as a cairo matrix."""
    if "matrix" in options:
        a, b, c, d, tx, ty = (float(v) for v in options["matrix"].split(","))
        return cairo.Matrix(a, b, c, d, tx, ty)
    m = cairo.Matrix()
    if "scale" in options:
        parts = [float(v) for v in options["scale"].split(",")]
        sx, sy = parts[0], parts[-1]
        m = m.multiply(cairo.Matrix(sx, 0, 0, sy, 0, 0))
    if "rotate" in options:
        angle = math.radians(float(options["rotate"]))
        m = m.multiply(cairo.Matrix(math.cos(angle), math.sin(angle), -math.sin(angle), math.cos(angle), 0, 0))
    if "translate" in options:
        tx, ty = (float(v) for v in options["translate"].split(","))
        m = m.multiply(cairo.Matrix(1, 0, 0, 1, tx, ty))
    return m


def options_of(words):
    return dict(w.split("=", 1) for w in words if "=" in w)


class Shape:
    """A shape's style layers in drawing order: each `newstyles` starts a layer with its own fill
    and line arrays, drawn over the layers before it."""

    def __init__(self):
        self.layers = []
        self.new_layer()

    def new_layer(self):
        self.fills = []  # (kind, stops or colour, matrix)
        self.lines = []  # (width, colour)
        self.edges = []  # (fill0, line, [(op, points...)]) runs
        self.layers.append((self.fills, self.lines, self.edges))


class Sprite:
    def __init__(self):
        self.frames = []  # display lists: depth -> dict(id, matrix, name, visible, colour, clip)
        self.labels = {}


BLOCKS = ("shape", "sprite", "button", "font", "glyph", "repeat")


def counted(word, name, value):
    """A word with the repeat counter's {NAME}, {NAME+K} and {NAME-K} replaced by their values."""
    def value_of(match):
        offset = float(match.group(2) or 0)
        total = value + (offset if match.group(1) == "+" else -offset)
        return str(int(total)) if float(total).is_integer() else str(total)
    return re.sub(r"\{" + re.escape(name) + r"(?:([+-])([0-9.]+))?\}", value_of, word)


def source_lines(path):
    """The statements of a source as lists of words, its includes read in place (a source the
    build writes and that is not beside it is left out) and its repeat blocks unrolled."""
    lines = []
    for raw in open(path, encoding="utf-8"):
        words = raw.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "include":
            included = os.path.join(os.path.dirname(path), words[1])
            if os.path.exists(included):
                lines.extend(source_lines(included))
            continue
        lines.append(words)
    return unrolled(lines)


def unrolled(lines):
    out, i = [], 0
    while i < len(lines):
        words = lines[i]
        if words[0] != "repeat":
            out.append(words)
            i += 1
            continue
        depth, j = 1, i + 1
        while depth:
            if lines[j][0] in BLOCKS:
                depth += 1
            elif lines[j][0] == "end":
                depth -= 1
            j += 1
        body = unrolled(lines[i + 1:j - 1])
        opts = options_of(words[2:])
        for n in range(int(words[1])):
            if "counter" in opts:
                value = float(opts.get("from", 0)) + n * float(opts.get("step", 1))
                out.extend([counted(w, opts["counter"], value) for w in line] for line in body)
            else:
                out.extend(body)
        i = j
    return out


def colour_transform(opts, known=None):
    """The place's colour transform as (multipliers, offsets) of red, green, blue and alpha, the
    multipliers in 256ths; what the place does not give stays as it was."""
    multiply, add = known or ((256, 256, 256, 256), (0, 0, 0, 0))
    if "multiply" in opts:
        multiply = tuple(int(v) for v in opts["multiply"].split(","))
    if "add" in opts:
        add = tuple(int(v) for v in opts["add"].split(","))
    return multiply, add


def read_art(path):
    shapes, sprites, buttons = {}, {}, {}
    current, kind = None, None
    display = {}
    style = {"fill0": 0, "line": 0}
    for words in source_lines(path):
        head = words[0]
        if kind is None:
            if head == "shape":
                current, kind = Shape(), "shape"
                shapes[int(words[1])] = current
                style = {"fill0": 0, "line": 0}
            elif head == "sprite":
                current, kind = Sprite(), "sprite"
                sprites[int(words[1])] = current
                display = {}
            elif head == "button":
                current, kind = [], "button"
                buttons[int(words[1])] = current
            elif head in BLOCKS:
                kind = "skip"
            continue
        if head == "end":
            kind = None
            continue
        if kind == "shape":
            if head == "fill":
                if words[1] == "solid":
                    current.fills.append(("solid", colour(words[2]), None))
                else:
                    opts = options_of(words[2:])
                    stops = [(int(r) / 255, colour(c)) for r, c in (s.split(":") for s in opts["stops"].split(","))]
                    current.fills.append((words[1], stops, matrix_of(opts)))
            elif head == "line":
                current.lines.append((int(words[1]), colour(words[2])))
            elif head == "newstyles":
                current.new_layer()
                style = {"fill0": 0, "line": 0}
            elif head in ("style", "move"):
                opts = options_of(words[1:])
                if head == "move":
                    opts["move"] = f"{words[1]},{words[2]}"
                for key in ("fill0", "line"):
                    if key in opts:
                        style[key] = int(opts[key])
                if "fill1" in opts:
                    raise ValueError("fill1 is not drawn by this script")
                start = [float(v) for v in opts["move"].split(",")] if "move" in opts else None
                last = current.edges[-1]["end"] if current.edges else (0.0, 0.0)
                current.edges.append({"fill0": style["fill0"], "line": style["line"], "start": start or last,
                                      "steps": [], "end": start or last})
            elif head in ("lineto", "curveto"):
                run = current.edges[-1]
                points = [float(v) for v in words[1:]]
                run["steps"].append((head, points))
                run["end"] = (points[-2], points[-1])
        elif kind == "button":
            if head == "state" and "up" in words[1].split(","):
                opts = options_of(words[3:])
                current.append((int(opts["depth"]), int(words[2]), matrix_of(opts)))
        elif kind == "sprite":
            opts = options_of(words[1:])
            if head == "place":
                display[int(opts["depth"])] = {"id": int(words[1]), "matrix": matrix_of(opts),
                                               "name": opts.get("name"), "visible": opts.get("visible", "1") != "0",
                                               "colour": colour_transform(opts), "clip": int(opts.get("clip", 0))}
            elif head == "move":
                placed = display[int(opts["depth"])]
                # A move without a matrix keeps the one the child has, and so with its colours.
                if any(k in opts for k in ("matrix", "scale", "rotate", "translate")):
                    placed["matrix"] = matrix_of(opts)
                placed["colour"] = colour_transform(opts, placed["colour"])
            elif head == "remove":
                display.pop(int(opts["depth"]), None)
            elif head == "label":
                current.labels[words[1]] = len(current.frames) + 1
            elif head == "frame":
                for _ in range(int(words[1]) if len(words) > 1 else 1):
                    current.frames.append({d: dict(p) for d, p in display.items()})
    return shapes, sprites, buttons


def on_grid(ctx, grid):
    """A function taking a point of the current user space to device pixels: exact, or on the
    player's grid of grid sub-pixels a pixel, where each point's offset from the origin is
    rounded half up, as the player's fixed-point products are."""
    m = ctx.get_matrix()
    if not grid:
        return m.transform_point

    def device(x, y):
        dx, dy = m.transform_distance(x, y)
        return m.x0 + math.floor(dx * grid + 0.5) / grid, m.y0 + math.floor(dy * grid + 0.5) / grid
    return device


def trace(ctx, run, grid=None):
    """Adds a run of edges to the path, in device pixels (see on_grid)."""
    device = on_grid(ctx, grid)
    ctx.save()
    ctx.identity_matrix()
    x, y = device(*run["start"])
    ctx.move_to(x, y)
    for op, p in run["steps"]:
        if op == "lineto":
            x, y = device(p[0], p[1])
            ctx.line_to(x, y)
            continue
        # A quadratic curve as the cubic cairo draws.
        (cx, cy), (ex, ey) = device(p[0], p[1]), device(p[2], p[3])
        ctx.curve_to(x + 2 / 3 * (cx - x), y + 2 / 3 * (cy - y), ex + 2 / 3 * (cx - ex), ey + 2 / 3 * (cy - ey), ex, ey)
        x, y = ex, ey
    ctx.restore()


def source_of(fill):
    kind, value, m = fill
    if kind == "solid":
        return cairo.SolidPattern(*value)
    if kind == "linear":
        # The gradient's ends in the shape's space (a pattern matrix this far from the identity
        # loses the gradient in cairo's fixed-point arithmetic).
        x0, y0 = m.transform_point(-16384, 0)
        x1, y1 = m.transform_point(16384, 0)
        pattern = cairo.LinearGradient(x0, y0, x1, y1)
    else:
        pattern = cairo.RadialGradient(0, 0, 0, 0, 0, 16384)
        inverse = cairo.Matrix(*m)
        inverse.invert()
        pattern.set_matrix(inverse)
    for offset, c in value:
        pattern.add_color_stop_rgba(offset, *c)
    return pattern


def styled_path(ctx, edges, key, index, grid=None):
    """Traces the edges drawn with one style; false when there are none."""
    runs = [r for r in edges if r[key] == index and r["steps"]]
    ctx.new_path()
    for run in runs:
        trace(ctx, run, grid)
    return bool(runs)


def device_line_width(ctx, width, grid):
    """The player's pen: one width in device pixels whatever the matrix's shape, the pen's
    diagonal (width, width) mapped by the matrix over the square root of 2, in whole sub-pixels
    and never under a pixel."""
    dx, dy = ctx.user_to_device_distance(width, width)
    sub = math.floor(math.hypot(round(dx * grid), round(dy * grid)) / math.sqrt(2) + 0.5)
    return max(sub, grid) / grid


def draw_shape(ctx, shape, grid=None):
    for fills, lines, edges in shape.layers:
        for index, fill in enumerate(fills, start=1):
            if styled_path(ctx, edges, "fill0", index, grid):
                ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
                ctx.set_source(source_of(fill))
                ctx.fill()
        for index, (width, c) in enumerate(lines, start=1):
            if styled_path(ctx, edges, "line", index, grid):
                ctx.save()
                if grid:
                    width = device_line_width(ctx, width, grid)
                    ctx.identity_matrix()
                ctx.set_line_width(width)
                ctx.set_line_cap(cairo.LINE_CAP_ROUND)
                ctx.set_line_join(cairo.LINE_JOIN_ROUND)
                ctx.set_source_rgba(*c)
                ctx.stroke()
                ctx.restore()


IDENTITY_COLOURS = ((256, 256, 256, 256), (0, 0, 0, 0))


def recoloured(ctx, colours, alpha):
    """Ends the group a recoloured child was drawn into and paints it: a colour transform that
    keeps the colours and scales the alpha, one that gives every pixel one colour and keeps
    (and scales) its alpha, as a tint does, or one that darkens the colours alike."""
    multiply, add = colours
    drawn = ctx.pop_group()
    if multiply[:3] == (256, 256, 256) and add == (0, 0, 0, 0):
        ctx.set_source(drawn)
        ctx.paint_with_alpha(alpha * multiply[3] / 256)
        return
    if multiply[:3] == (0, 0, 0) and add[3] == 0:
        ctx.push_group()
        ctx.set_source_rgb(*(min(v, 255) / 255 for v in add[:3]))
        ctx.mask(drawn)
        ctx.pop_group_to_source()
        ctx.paint_with_alpha(alpha * multiply[3] / 256)
        return
    if multiply[0] == multiply[1] == multiply[2] and add == (0, 0, 0, 0):
        # Darkened: black laid over the group where it draws, by what the multiplier takes away.
        ctx.push_group()
        ctx.set_source(drawn)
        ctx.paint()
        ctx.set_operator(cairo.OPERATOR_ATOP)
        ctx.set_source_rgba(0, 0, 0, 1 - multiply[0] / 256)
        ctx.paint()
        ctx.set_operator(cairo.OPERATOR_OVER)
        ctx.pop_group_to_source()
        ctx.paint_with_alpha(alpha * multiply[3] / 256)
        return
    raise ValueError(f"colour transform {colours} is not drawn by this script")


class Art:
    def __init__(self, path, grid=None):
        """grid, when given, draws as the player places things on its device: that many
        sub-pixels a pixel, each child's place and each shape's points rounded to them, lines
        of one device width (device_line_width). Without it, shapes are drawn exactly and lines
        with cairo's pen under the matrix."""
        self.shapes, self.sprites, self.buttons = read_art(path)
        self.grid = grid

    def place(self, ctx, m):
        """Goes into a child's space: its matrix, its origin on the grid."""
        ctx.transform(m)
        if self.grid:
            xx, yx, xy, yy, x0, y0 = ctx.get_matrix()
            g = self.grid
            ctx.set_matrix(cairo.Matrix(xx, yx, xy, yy, math.floor(x0 * g + 0.5) / g, math.floor(y0 * g + 0.5) / g))

    def draw(self, ctx, ident, state, path=""):
        """Draws a character; state maps a child's path ("iD.Device_1") to what the views'
        code set on it: frame (a number or a label), x, y, scale (or a whole matrix in twips),
        alpha, visible, colour (a colour transform as multipliers and offsets), and a drawing
        function for what code draws into an empty clip or a list of children code adds to it
        (character id, x, y, state). A character that is neither a shape, a sprite nor a button
        (a text) draws nothing."""
        if ident in self.shapes:
            draw_shape(ctx, self.shapes[ident], self.grid)
            return
        if ident in self.buttons:
            for _, character, m in sorted(self.buttons[ident]):
                ctx.save()
                self.place(ctx, m)
                self.draw(ctx, character, state, path)
                ctx.restore()
            return
        if ident not in self.sprites:
            return
        sprite = self.sprites[ident]
        own = state.get(path, {})
        frame = own.get("frame", 1)
        if isinstance(frame, str):
            frame = sprite.labels[frame]
        placements = sprite.frames[frame - 1]
        masked = set()
        for depth in sorted(placements):
            if depth in masked:
                continue
            placed = placements[depth]
            if placed.get("clip"):
                # A clip layer shows the children up to its clip depth through its outline.
                covered = [d for d in sorted(placements) if depth < d <= placed["clip"]]
                masked.update(covered)
                ctx.push_group()
                for d in covered:
                    self.draw_child(ctx, placements[d], d, state, path)
                content = ctx.pop_group()
                ctx.push_group()
                self.draw_child(ctx, placed, depth, state, path)
                outline = ctx.pop_group()
                ctx.set_source(content)
                ctx.mask(outline)
                continue
            self.draw_child(ctx, placed, depth, state, path)

    def draw_child(self, ctx, placed, depth, state, path):
        child = f"{path}.{placed['name']}" if path and placed["name"] else placed["name"] or ""
        set_by_code = state.get(child, {}) if placed["name"] else {}
        if not set_by_code.get("visible", placed["visible"]):
            return
        alpha = set_by_code.get("alpha", 1)
        if alpha <= 0:
            return
        ctx.save()
        m = cairo.Matrix(*placed["matrix"])
        if "matrix" in set_by_code:
            m = cairo.Matrix(*set_by_code["matrix"])
        elif "x" in set_by_code or "scale" in set_by_code:
            s = set_by_code.get("scale", 1)
            m = cairo.Matrix(s, 0, 0, s, set_by_code.get("x", m.x0 / 20) * 20, set_by_code.get("y", m.y0 / 20) * 20)
        self.place(ctx, m)
        tint = set_by_code.get("tint")
        colours = set_by_code.get("colour", placed.get("colour", IDENTITY_COLOURS))
        grouped = alpha < 1 or tint is not None or colours != IDENTITY_COLOURS
        if grouped:
            ctx.push_group()
        self.draw(ctx, placed["id"], state, child if placed["name"] else f"{path}.#{depth}")
        if "drawing" in set_by_code:
            set_by_code["drawing"](ctx)
        for ident, x, y, added in set_by_code.get("children", []):
            ctx.save()
            self.place(ctx, cairo.Matrix(1, 0, 0, 1, x * 20, y * 20))
            self.draw(ctx, ident, added)
            ctx.restore()
        if tint is not None:
            coverage = ctx.pop_group()
            ctx.push_group()
            ctx.set_source_rgb(((tint >> 16) & 255) / 255, ((tint >> 8) & 255) / 255, (tint & 255) / 255)
            ctx.mask(coverage)
        if grouped:
            recoloured(ctx, colours, alpha)
        ctx.restore()


def layer_views(looks):
    """What the vessel's layer views draw in its contents clip (twips), each look a view's
    colour, the colour's alpha, the height of its body's middle piece, whether its surface line
    shows and its place (the stack height below it, in pixels): the colour shows through the body
    (bottom piece, middle piece, top piece), the surface line over it."""
    def draw(ctx):
        half = LAYER_WIDTH / 2 * 20
        for rgb, alpha, height, surface, bottom in looks:
            # A layer's place is kept in whole twips, cut toward zero.
            y = -math.floor(bottom * 20)
            ctx.save()
            ctx.rectangle(-half, y - (2 * PIECE + height) * 20, 2 * half, (2 * PIECE + height) * 20)
            ctx.clip()
            ctx.set_source_rgba(((rgb >> 16) & 255) / 255, ((rgb >> 8) & 255) / 255, (rgb & 255) / 255, alpha)
            ctx.paint()
            ctx.restore()
            if surface:
                ctx.rectangle(-half, y - height * 20 - 14, 2 * half, 28)
                ctx.set_source_rgba(*SURFACE)
                ctx.fill()
    return draw


def stacked(layers):
    """Layers each standing on the middle pieces of those below it."""
    looks, bottom = [], 0.0
    for rgb, alpha, height, surface in layers:
        looks.append((rgb, alpha, height, surface, bottom))
        bottom += height
    return looks


def stage(art):
    """A white stage with the desk, in twips."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1024, 768)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.scale(1 / 20, 1 / 20)
    ctx.save()
    ctx.translate(DESK[0] * 20, DESK[1] * 20)
    art.draw(ctx, 238, {})
    ctx.restore()
    return surface, ctx


def draw_item(ctx, art, place, ident, state):
    x, y = place
    ctx.save()
    ctx.translate(x * 20, y * 20)
    ctx.scale(ITEM_SCALE, ITEM_SCALE)
    art.draw(ctx, ident, state)
    ctx.restore()


def write_crop(surface, box, name):
    x0, y0, w, h = box
    crop = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
    out = cairo.Context(crop)
    out.set_source_surface(surface, -x0, -y0)
    out.paint()
    crop.write_to_png(os.path.join(HERE, name))


def bench_frame(art):
    vessel = depth_scale(BEAKER[1])
    heater = depth_scale(BURNER[1])
    assert 0.9 <= vessel <= 1 and heater >= 0.9, "the scene stays where the views neither darken nor blur"
    surface, ctx = stage(art)
    # Items nearer the front (lower on the stage) are drawn over the farther.
    burner_state = {
        "iShadow": {"frame": 2, "x": 0, "y": -9, "scale": heater},
        "iD": {"frame": 4, "x": 0, "y": 0, "scale": heater},
        "iD.Blurs": {"frame": 2, "alpha": 0},
        "iHitObj2": {"visible": True},
        "movLeak": {"visible": False},
    }
    beaker_state = {
        "iShadow": {"frame": "Beaker1", "x": 0, "y": 5, "scale": vessel},
        "iD": {"x": 0, "y": 0, "scale": vessel},
        "iD.Device_1": {"frame": "Beaker1"},
        "iD.Device_2": {"frame": "Beaker1"},
        "iD.Device_3": {"frame": "Beaker1"},
        "iD.Blurs": {"frame": "Beaker1", "alpha": 0},
        "iD.iSubInst": {"drawing": layer_views(stacked(LAYERS))},
        "iHitObj": {"frame": 1},
    }
    for place, ident, state in sorted([(BEAKER, 160, beaker_state), (BURNER, 186, burner_state)], key=lambda i: i[0][1]):
        draw_item(ctx, art, place, ident, state)
    write_crop(surface, CROP, "bench_frame_reference.png")


def solution_frame(art):
    surface, ctx = stage(art)
    vessel = depth_scale(BEAKER[1])
    beaker_state = {
        "iShadow": {"frame": "Beaker1", "x": 0, "y": 5, "scale": vessel},
        "iD": {"x": 0, "y": 0, "scale": vessel},
        "iD.Device_1": {"frame": "Beaker1"},
        "iD.Device_2": {"frame": "Beaker1"},
        "iD.Device_3": {"frame": "Beaker1"},
        "iD.Blurs": {"frame": "Beaker1", "alpha": 0},
        "iD.iSubInst": {"drawing": layer_views(SOLUTION)},
        "iHitObj": {"frame": 1},
    }
    draw_item(ctx, art, BEAKER, 160, beaker_state)
    write_crop(surface, SOLUTION_CROP, "solution_frame_reference.png")


def explosion_frame(art):
    surface, ctx = stage(art)
    exploded = {
        "iShadow": {"visible": False},
        "iD": {"visible": False},
        "movLeak": {"visible": False},
        "iExp": {"frame": EXPLOSION_FRAME},
        "iHitObj": {"frame": 1},
    }
    draw_item(ctx, art, BEAKER, 160, exploded)
    write_crop(surface, EXPLOSION_CROP, "explosion_frame_reference.png")


def burning_frame(art):
    surface, ctx = stage(art)
    vessel = depth_scale(BEAKER[1])
    burning = {
        "iShadow": {"frame": "Beaker1", "x": 0, "y": 5, "scale": vessel},
        "iD": {"x": 0, "y": 0, "scale": vessel},
        "iD.Device_1": {"frame": "Beaker1"},
        "iD.Device_2": {"frame": "Beaker1"},
        "iD.Device_3": {"frame": "Beaker1"},
        "iD.Blurs": {"frame": "Beaker1", "alpha": 0},
        "iD.iEffect": {"frame": BURNING_FRAME, "tint": BURNING_COLOUR},
        "iHitObj": {"frame": 1},
    }
    draw_item(ctx, art, BEAKER, 160, burning)
    write_crop(surface, BURNING_CROP, "burning_frame_reference.png")


def main():
    art = Art(ART)
    bench_frame(art)
    solution_frame(art)
    explosion_frame(art)
    burning_frame(art)


if __name__ == "__main__":
    main()
