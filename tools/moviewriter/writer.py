"""Source statements to movie tags, and tags to a movie file."""

import lzma
import math
import os
import struct
import zlib

from . import records as R
from .errors import SourceError
from .source import parse, parse_int, repetitions
from .tags import TAG

SIGNATURES = {"none": b"FTK", "zlib": b"CTK", "lzma": b"ZTK"}


def parse_color(text, statement):
    """#RRGGBB or #RRGGBBAA to 0xAARRGGBB."""
    if not text.startswith("#") or len(text) not in (7, 9):
        raise statement.error(f"not a colour: {text} (#RRGGBB or #RRGGBBAA)")
    try:
        value = int(text[1:], 16)
    except ValueError:
        raise statement.error(f"not a colour: {text}") from None
    if len(text) == 7:
        return 0xFF000000 | value
    return ((value & 0xFF) << 24) | (value >> 8)


def parse_numbers(text, statement, what, count=None, kind=int):
    try:
        values = [kind(part) if kind is float else int(part, 0) for part in text.split(",")]
    except ValueError:
        raise statement.error(f"{what}: not a list of numbers: {text}") from None
    if count is not None and len(values) != count:
        raise statement.error(f"{what}: {count} values expected")
    return values


def fixed(value):
    return int(round(value * 65536))


def matrix_from(statement, prefix=""):
    """A matrix from the options scale=, rotate=, translate= (twips) or matrix=a,b,c,d,tx,ty."""
    full = statement.option(prefix + "matrix")
    if full is not None:
        a, b, c, d, tx, ty = parse_numbers(full, statement, "matrix", 6, float)
        return (fixed(a), fixed(b), fixed(c), fixed(d), int(tx), int(ty))
    sx = sy = 1.0
    scale = statement.option(prefix + "scale")
    if scale is not None:
        values = parse_numbers(scale, statement, "scale", kind=float)
        sx = values[0]
        sy = values[1] if len(values) > 1 else values[0]
    angle = math.radians(statement.float_option(prefix + "rotate", 0.0))
    tx, ty = 0, 0
    translate = statement.option(prefix + "translate")
    if translate is not None:
        tx, ty = parse_numbers(translate, statement, "translate", 2)
    cos, sin = math.cos(angle), math.sin(angle)
    return (fixed(sx * cos), fixed(sx * sin), fixed(-sy * sin), fixed(sy * cos), tx, ty)


def filter_list_bytes(text, statement):
    """A filter list's bytes as they stand, in hex: a count, then each filter's kind and record."""
    try:
        return bytes.fromhex(text)
    except ValueError:
        raise statement.error(f"filters: not hex bytes: {text}") from None


def read_data(statement, base_dirs, hex_option="hex", file_option="file"):
    """Bytes given inline (hex=...) or by file (file=..., searched in the base folders)."""
    if statement.option(hex_option) is not None:
        try:
            return bytes.fromhex(statement.option(hex_option))
        except ValueError:
            raise statement.error(f"{hex_option}: not hexadecimal") from None
    name = statement.option(file_option)
    if name is None:
        return b""
    return read_file(name, statement, base_dirs)


def read_file(name, statement, base_dirs):
    for base in base_dirs:
        path = os.path.join(base, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                return f.read()
    raise statement.error(f"file not found: {name}")


def edge_header(out, statement, straight, deltas):
    """The edge record's type, straight flag and field width; the width of its deltas."""
    bits = max(2, R.signed_bits_needed(*deltas))
    if bits > 17:
        raise statement.error("an edge longer than 65535 twips must be split")
    out.bits(1, 1)
    out.flag(straight)
    out.bits(bits - 2, 4)
    return bits


class ShapeBuilder:
    """Style arrays and records of a shape or glyph; coordinates are absolute twips."""

    def __init__(self, statement, version, glyph=False):
        self.statement = statement
        self.version = version
        self.glyph = glyph
        self.points = []
        self.max_width = 0

    def fill_style(self, st):
        kind = st.arg(0, "fill kind")
        with_alpha = self.version >= 3
        color_bytes = R.rgba if with_alpha else R.rgb
        if kind == "solid":
            return b"\x00" + color_bytes(parse_color(st.arg(1, "colour"), st))
        if kind in ("linear", "radial", "focal"):
            code = {"linear": 0x10, "radial": 0x12, "focal": 0x13}[kind]
            stops = []
            for stop in st.option("stops", "").split(","):
                if not stop:
                    continue
                ratio, color = stop.split(":")
                stops.append((parse_int(ratio, st, "ratio"), parse_color(color, st)))
            if not 1 <= len(stops) <= 15:
                raise st.error("a gradient has 1 to 15 stops")
            spread = {"pad": 0, "reflect": 1, "repeat": 2}[st.option("spread", "pad")]
            interpolation = 1 if st.has("linearrgb") else 0
            out = bytes([code]) + R.matrix(matrix_from(st))
            out += bytes([spread << 6 | interpolation << 4 | len(stops)])
            for ratio, color in stops:
                out += bytes([ratio]) + color_bytes(color)
            if code == 0x13:
                out += R.s16(int(round(st.float_option("focal", 0.0) * 256)))
            return out
        if kind == "bitmap":
            code = 0x40 | (1 if st.has("clipped") else 0) | (2 if st.has("nosmooth") else 0)
            return bytes([code]) + R.u16(st.int_arg(1, "bitmap id")) + R.matrix(matrix_from(st))
        if kind == "raw":
            return bytes.fromhex(st.arg(1, "bytes"))
        raise st.error(f"unknown fill kind: {kind}")

    def line_style(self, st):
        width = st.int_arg(0, "width")
        self.max_width = max(self.max_width, width)
        color = parse_color(st.arg(1, "colour"), st)
        if self.version < 4:
            return R.u16(width) + (R.rgba(color) if self.version >= 3 else R.rgb(color))
        caps = {"round": 0, "none": 1, "square": 2}
        joins = {"round": 0, "bevel": 1, "miter": 2}
        flags = caps[st.option("cap", "round")] << 6 | joins[st.option("join", "round")] << 4
        flags |= caps[st.option("cap", "round")] << 8
        flags |= {None: 0, "h": 4, "v": 2, "both": 6}[st.option("noscale")]
        if st.has("hinting"):
            flags |= 1
        out = R.u16(width) + R.u16(flags)
        if flags & 0x30 == 0x20:
            out += R.u16(int(round(st.float_option("miter", 3.0) * 256)))
        return out + R.rgba(color)

    def style_arrays(self, fills, lines):
        out = bytearray()
        for styles in (fills, lines):
            if len(styles) >= 0xFF:
                out += b"\xff" + R.u16(len(styles))
            else:
                out += bytes([len(styles)])
            for style in styles:
                out += style
        return bytes(out)

    def expanded(self, statements):
        for st in statements:
            if st.keyword == "repeat":
                for body in repetitions(st):
                    yield from self.expanded(body)
            else:
                yield st

    def build(self, arrays=True, moves_only=False):
        """The shape's records; without arrays the style arrays are left out (a morph's start
        edges), and with moves_only style changes carry their moves alone (its end edges)."""
        groups = [([], [])]
        items = []
        for st in self.expanded(self.statement.children):
            key = st.keyword
            if key == "fill":
                groups[-1][0].append(self.fill_style(st))
            elif key == "line":
                groups[-1][1].append(self.line_style(st))
            elif key == "newstyles":
                groups.append(([], []))
                items.append(("new", len(groups) - 1, st))
            elif key in ("style", "move", "lineto", "curveto"):
                items.append((key, None, st))
            else:
                raise st.error(f"{key} is not a shape statement")

        out = R.BitWriter()
        fill_bits, line_bits = 1, 0
        if not self.glyph:
            fills, lines = groups[0]
            if arrays:
                out.raw(self.style_arrays(fills, lines))
            fill_bits = R.unsigned_bits_needed(len(fills))
            line_bits = R.unsigned_bits_needed(len(lines))
        if moves_only:
            fill_bits = line_bits = 0
        out.bits(fill_bits, 4)
        out.bits(line_bits, 4)
        x = y = 0
        for key, group, st in items:
            if key == "new":
                out.bits(0, 1)
                out.bits(0x10, 5)
                fills, lines = groups[group]
                out.raw(self.style_arrays(fills, lines))
                fill_bits = R.unsigned_bits_needed(len(fills))
                line_bits = R.unsigned_bits_needed(len(lines))
                out.bits(fill_bits, 4)
                out.bits(line_bits, 4)
            elif key in ("style", "move"):
                move = None
                if key == "move":
                    move = (st.int_arg(0, "x"), st.int_arg(1, "y"))
                elif st.option("move") is not None:
                    move = tuple(parse_numbers(st.option("move"), st, "move", 2))
                fill0, fill1, line = st.int_option("fill0"), st.int_option("fill1"), st.int_option("line")
                if moves_only:
                    fill0 = fill1 = line = None
                    if not move:
                        continue
                flags = (1 if move else 0) | (2 if fill0 is not None else 0) | (4 if fill1 is not None else 0)
                flags |= 8 if line is not None else 0
                if not flags:
                    raise st.error("a style change changes nothing")
                out.bits(0, 1)
                out.bits(flags, 5)
                if move:
                    x, y = move
                    self.points.append(move)
                    bits = R.signed_bits_needed(x, y)
                    out.bits(bits, 5)
                    out.sbits(x, bits)
                    out.sbits(y, bits)
                for value, bits in ((fill0, fill_bits), (fill1, fill_bits), (line, line_bits)):
                    if value is not None:
                        out.bits(value, bits)
            elif key == "lineto":
                nx, ny = st.int_arg(0, "x"), st.int_arg(1, "y")
                dx, dy = nx - x, ny - y
                bits = edge_header(out, st, True, (dx, dy))
                if dx and dy:
                    out.bits(1, 1)
                    out.sbits(dx, bits)
                    out.sbits(dy, bits)
                else:
                    out.bits(0, 1)
                    out.flag(dx == 0)
                    out.sbits(dy if dx == 0 else dx, bits)
                x, y = nx, ny
                self.points.append((x, y))
            else:
                cx, cy, ax, ay = (st.int_arg(i, "coordinate") for i in range(4))
                deltas = (cx - x, cy - y, ax - cx, ay - cy)
                bits = edge_header(out, st, False, deltas)
                for delta in deltas:
                    out.sbits(delta, bits)
                x, y = ax, ay
                self.points += [(cx, cy), (ax, ay)]
        out.bits(0, 6)
        return out.getvalue()

    def bounds(self):
        given = self.statement.option("bounds")
        if given is not None:
            xmin, ymin, xmax, ymax = parse_numbers(given, self.statement, "bounds", 4)
            return xmin, xmax, ymin, ymax
        if not self.points:
            return 0, 0, 0, 0
        half = self.max_width // 2
        xs = [p[0] for p in self.points]
        ys = [p[1] for p in self.points]
        return min(xs) - half, max(xs) + half, min(ys) - half, max(ys) + half


SOUND_FORMATS = {"raw": 0, "adpcm": 1, "mp3": 2, "uncompressed": 3, "nelly16": 4, "nelly8": 5, "nelly": 6, "speex": 11}
SOUND_RATES = {"5": 0, "11": 1, "22": 2, "44": 3}


def sound_flags(st):
    name = st.option("format", "uncompressed")
    format_code = SOUND_FORMATS[name] if name in SOUND_FORMATS else parse_int(name, st, "format")
    rate = SOUND_RATES[st.option("rate", "44")]
    return format_code << 4 | rate << 2 | (2 if st.has("16bit") else 0) | (1 if st.has("stereo") else 0)


class MovieWriter:
    def __init__(self, base_dirs=()):
        self.base_dirs = list(base_dirs)
        self.version = 10
        self.width = 550 * 20
        self.height = 400 * 20
        self.rate = 24.0
        self.compression = "none"
        # The frame rectangle in twips when the source gives one: (xmin, ymin, xmax, ymax).
        self.stage = None

    def body_tags(self, statements, in_sprite=False):
        out = bytearray()
        for st in statements:
            out += self.statement_tags(st, in_sprite)
        return bytes(out)

    def statement_tags(self, st, in_sprite):
        key = st.keyword
        handler = getattr(self, "tag_" + key.replace("-", "_"), None)
        if handler is None:
            raise st.error(f"unknown statement: {key}")
        if key == "movie":
            if in_sprite:
                raise st.error("movie settings belong at the top level")
        return handler(st)

    # Movie settings and frames.
    def tag_movie(self, st):
        self.version = st.int_option("version", self.version)
        self.width = st.int_option("width", self.width // 20) * 20
        self.height = st.int_option("height", self.height // 20) * 20
        self.rate = st.float_option("rate", self.rate)
        if st.option("stage"):
            corners = [parse_int(v, st, "stage") for v in st.option("stage").split(",")]
            if len(corners) != 4:
                raise st.error("stage: four twips values, x0,y0,x1,y1")
            self.stage = tuple(corners)
        self.compression = st.option("compression", self.compression)
        if self.compression not in SIGNATURES:
            raise st.error(f"compression: none, zlib or lzma, not {self.compression}")
        return b""

    def tag_attributes(self, st):
        flags = st.int_option("flags", 0)
        flags |= 0x08 if st.has("script") else 0
        flags |= 0x01 if st.has("network") else 0
        flags |= 0x10 if st.has("metadata") else 0
        return R.tag(TAG.FileAttributes, R.u32(flags))

    def tag_background(self, st):
        return R.tag(TAG.SetBackgroundColor, R.rgb(parse_color(st.arg(0, "colour"), st)))

    def tag_limits(self, st):
        return R.tag(TAG.ScriptLimits, R.u16(st.int_option("recursion", 256)) + R.u16(st.int_option("timeout", 15)))

    def tag_label(self, st):
        return R.tag(TAG.FrameLabel, R.string(st.arg(0, "label")))

    def tag_frame(self, st):
        count = st.int_arg(0, "count") if st.args else 1
        return R.tag(TAG.ShowFrame, b"") * count

    def tag_repeat(self, st):
        if not st.option("counter"):
            return self.body_tags(st.children) * st.int_arg(0, "count")
        return b"".join(self.body_tags(body) for body in repetitions(st))

    def tag_tag(self, st):
        code = st.int_arg(0, "code")
        return R.tag(code, read_data(st, self.base_dirs), long_form=st.has("long"))

    def tag_scenes(self, st):
        scenes = [item.split("@") for item in st.args]
        labels = [item.split("@") for item in st.option("labels", "").split(",") if item]
        out = R.encoded_u32(len(scenes))
        for name, frame in scenes:
            out += R.encoded_u32(int(frame)) + R.string(name)
        out += R.encoded_u32(len(labels))
        for name, frame in labels:
            out += R.encoded_u32(int(frame)) + R.string(name)
        return R.tag(TAG.DefineSceneAndFrameLabelData, out)

    # Definitions.
    def tag_shape(self, st):
        version = st.int_option("version", 3)
        if version not in (1, 2, 3, 4):
            raise st.error("shape version: 1 to 4")
        builder = ShapeBuilder(st, version)
        records = builder.build()
        if not hasattr(self, "shapes"):
            self.shapes = {}
        self.shapes[st.int_arg(0, "id")] = st
        bounds = builder.bounds()
        body = R.u16(st.int_arg(0, "id")) + R.rect(*bounds)
        if version == 4:
            body += R.rect(*bounds) + bytes([st.int_option("flags", 0)])
        return R.tag({1: TAG.DefineShape, 2: TAG.DefineShape2, 3: TAG.DefineShape3, 4: TAG.DefineShape4}[version], body + records)

    def tag_morph(self, st):
        """A morph shape (tag 46) between two shapes defined before it: their styles pair up
        one for one (the same kinds, gradients with as many stops), their edges too."""
        shapes = getattr(self, "shapes", {})
        start, end = (shapes.get(st.int_option(name)) for name in ("from", "to"))
        if start is None or end is None:
            raise st.error("morph ID from=SHAPE to=SHAPE, both shapes defined before it")
        styles = [[s for s in ShapeBuilder(shape, 3).expanded(shape.children) if s.keyword in ("fill", "line")]
                  for shape in (start, end)]
        if [s.keyword for s in styles[0]] != [s.keyword for s in styles[1]]:
            raise st.error("the two shapes' styles do not pair up")
        fills = bytearray()
        lines = bytearray()
        fill_count = line_count = 0
        for a, b in zip(*styles):
            if a.keyword == "line":
                widths = R.u16(a.int_arg(0, "width")) + R.u16(b.int_arg(0, "width"))
                lines += widths + R.rgba(parse_color(a.arg(1, "colour"), a)) + R.rgba(parse_color(b.arg(1, "colour"), b))
                line_count += 1
                continue
            one, other = ShapeBuilder(start, 3).fill_style(a), ShapeBuilder(end, 3).fill_style(b)
            if one[0] != other[0]:
                raise b.error("the two shapes' fills differ in kind")
            if one[0] == 0x00:
                fills += one + other[1:]
            elif one[0] & 0x40:
                fills += one + other[3:]
            else:
                # Gradients: both matrices, then the stops paired.
                matrix_a, matrix_b = R.matrix(matrix_from(a)), R.matrix(matrix_from(b))
                rest_a, rest_b = one[1 + len(matrix_a):], other[1 + len(matrix_b):]
                if rest_a[0] != rest_b[0]:
                    raise b.error("the two gradients have different stop counts")
                fills += bytes([one[0]]) + matrix_a + matrix_b + bytes([rest_a[0]])
                for i in range(rest_a[0] & 0x0F):
                    fills += rest_a[1 + 5 * i:6 + 5 * i] + rest_b[1 + 5 * i:6 + 5 * i]
            fill_count += 1
        start_builder, end_builder = ShapeBuilder(start, 3), ShapeBuilder(end, 3)
        start_edges = start_builder.build(arrays=False)
        end_edges = end_builder.build(arrays=False, moves_only=True)
        after_offset = bytes([fill_count]) + fills + bytes([line_count]) + lines + start_edges
        body = R.u16(st.int_arg(0, "id")) + R.rect(*start_builder.bounds()) + R.rect(*end_builder.bounds())
        body += R.u32(len(after_offset)) + after_offset + end_edges
        return R.tag(TAG.DefineMorphShape, body)

    def tag_sprite(self, st):
        frames = self.body_tags(st.children, in_sprite=True)
        count = st.int_option("frames", frames.count(R.tag(TAG.ShowFrame, b"")))
        return R.tag(TAG.DefineSprite, R.u16(st.int_arg(0, "id")) + R.u16(count) + frames + R.tag(TAG.End, b""))

    def tag_button(self, st):
        body = bytearray(R.u16(st.int_arg(0, "id")) + bytes([1 if st.has("menu") else 0]) + R.u16(0))
        for record in st.children:
            if record.keyword != "state":
                raise record.error("a button holds state records")
            states = {"up": 1, "over": 2, "down": 4, "hit": 8}
            flags = 0
            for name in record.arg(0, "states").split(","):
                flags |= states[name]
            # A state's filter list (its bytes in hex, as a place record takes them) and blend mode.
            filters = record.option("filters")
            flags |= 0x10 if filters is not None else 0
            flags |= 0x20 if record.option("blend") is not None else 0
            body += bytes([flags]) + R.u16(record.int_arg(1, "character id")) + R.u16(record.int_option("depth", 1))
            body += R.matrix(matrix_from(record)) + R.color_transform()
            if filters is not None:
                body += filter_list_bytes(filters, record)
            if flags & 0x20:
                body += bytes([record.int_option("blend")])
        body += b"\x00"
        return R.tag(TAG.DefineButton2, bytes(body))

    def tag_bitmap(self, st):
        bitmap_id = st.int_arg(0, "id")
        kind = st.arg(1, "kind")
        # JPEG XR files and ZRP compressed textures travel in the JPEG tag as they stand.
        if kind in ("jpeg", "jpegxr", "texture"):
            return R.tag(TAG.DefineBitsJpeg2, R.u16(bitmap_id) + read_data(st, self.base_dirs))
        if kind != "lossless":
            raise st.error("bitmap kinds: lossless, jpeg, jpegxr, texture")
        width, height = st.int_option("width", 1), st.int_option("height", 1)
        colors = [parse_color(st.option("fill", "#000000"), st)]
        cell = 1
        checker = st.option("checker")
        if checker is not None:
            # checker=COLOR:N alternates the fill with a second colour in cells of N pixels.
            second, _, size = checker.partition(":")
            colors.append(parse_color(second, st))
            if not size.isdigit() or int(size) <= 0:
                raise st.error("checker=COLOR:N with N above 0")
            cell = int(size)
        pixels = bytearray()
        for y in range(height):
            for x in range(width):
                color = colors[(x // cell + y // cell) % len(colors)]
                pixels += bytes([(color >> 24) & 0xFF, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF])
        body = R.u16(bitmap_id) + bytes([5]) + R.u16(width) + R.u16(height) + zlib.compress(bytes(pixels))
        return R.tag(TAG.DefineBitsLossless2 if st.has("alpha") else TAG.DefineBitsLossless, body)

    def tag_text(self, st):
        bounds = parse_numbers(st.option("bounds", "0,0,2000,400"), st, "bounds", 4)
        glyphs = parse_numbers(st.option("glyphs", "0"), st, "glyphs")
        advances = parse_numbers(st.option("advances", ",".join("200" for _ in glyphs)), st, "advances")
        # A second line: a record of its own that moves to another baseline.
        glyphs2 = parse_numbers(st.option("glyphs2"), st, "glyphs2") if st.option("glyphs2") else []
        advances2 = [200 for _ in glyphs2]
        glyph_bits = max(1, R.unsigned_bits_needed(*(glyphs + glyphs2)))
        advance_bits = R.signed_bits_needed(*(advances + advances2))
        body = R.u16(st.int_arg(0, "id")) + R.rect(bounds[0], bounds[2], bounds[1], bounds[3]) + R.matrix()
        body += bytes([glyph_bits, advance_bits])
        body += bytes([0x80 | 0x08 | 0x04 | 0x02 | 0x01]) + R.u16(st.int_option("font", 1))
        body += R.rgba(parse_color(st.option("color", "#000000"), st))
        body += R.s16(st.int_option("x", 0)) + R.s16(st.int_option("y", 0)) + R.u16(st.int_option("height", 240))
        body += self.glyph_entries(glyphs, advances, glyph_bits, advance_bits)
        if glyphs2:
            body += bytes([0x80 | 0x02]) + R.s16(st.int_option("y2", 0))
            body += self.glyph_entries(glyphs2, advances2, glyph_bits, advance_bits)
        return R.tag(TAG.DefineText2, body + b"\x00")

    @staticmethod
    def glyph_entries(glyphs, advances, glyph_bits, advance_bits):
        bits = R.BitWriter()
        bits.bits(len(glyphs), 8)
        for glyph, advance in zip(glyphs, advances):
            bits.bits(glyph, glyph_bits)
            bits.sbits(advance, advance_bits)
        return bits.getvalue()

    def tag_edittext(self, st):
        bounds = parse_numbers(st.option("bounds", "0,0,2000,400"), st, "bounds", 4)
        text = st.option("text")
        font = st.int_option("font")
        align = st.option("align")
        layout = align is not None or any(
            st.option(name) is not None for name in ("leftmargin", "rightmargin", "indent", "leading"))
        first = (0x80 if text is not None else 0) | (0x01 if font is not None else 0) | 0x04
        first |= (0x08 if st.has("readonly") else 0) | (0x10 if st.has("password") else 0)
        first |= (0x20 if st.has("multiline") else 0) | (0x40 if st.has("wordwrap") else 0)
        second = (0x01 if st.has("outlines") else 0) | (0x02 if st.has("html") else 0)
        second |= (0x08 if st.has("border") else 0) | (0x10 if st.has("noselect") else 0)
        second |= (0x20 if layout else 0) | (0x40 if st.has("autosize") else 0)
        body = R.u16(st.int_arg(0, "id")) + R.rect(bounds[0], bounds[2], bounds[1], bounds[3])
        body += bytes([first, second])
        if font is not None:
            body += R.u16(font) + R.u16(st.int_option("height", 240))
        body += R.rgba(parse_color(st.option("color", "#000000"), st))
        if layout:
            aligns = {"left": 0, "right": 1, "center": 2, "justify": 3}
            if (align or "left") not in aligns:
                raise st.error("align is left, right, center or justify")
            body += bytes([aligns[align or "left"]])
            body += R.u16(st.int_option("leftmargin", 0)) + R.u16(st.int_option("rightmargin", 0))
            body += R.u16(st.int_option("indent", 0) & 0xFFFF) + R.u16(st.int_option("leading", 0) & 0xFFFF)
        body += R.string(st.option("variable", ""))
        if text is not None:
            body += R.string(text)
        return R.tag(TAG.DefineEditText, body)

    def tag_font(self, st):
        font_id = st.int_arg(0, "id")
        version = st.int_option("version", 3)
        glyphs = []
        kerning = []
        for child in st.children:
            if child.keyword == "glyph":
                builder = ShapeBuilder(child, 3, glyph=True)
                glyphs.append((child.int_arg(0, "code"), child.int_option("advance", 1024), builder.build(), builder))
            elif child.keyword == "kern":
                kerning.append(tuple(child.int_arg(i, "kerning value") for i in range(3)))
            else:
                raise child.error("a font holds glyph and kern records")
        if version == 1:
            table = bytearray()
            offset = 2 * len(glyphs)
            for _, _, shape, _ in glyphs:
                table += R.u16(offset)
                offset += len(shape)
            return R.tag(TAG.DefineFont, R.u16(font_id) + bytes(table) + b"".join(g[2] for g in glyphs))
        name = st.option("name", "Sans").encode("utf-8")
        codes = [g[0] for g in glyphs]
        wide_codes = st.has("wide") or any(code > 0xFF for code in codes)
        layout = st.has("layout") or bool(kerning)
        shapes = b"".join(g[2] for g in glyphs)
        wide_offsets = st.has("wideoffsets") or 2 * (len(glyphs) + 1) + len(shapes) > 0xFFFF
        width = 4 if wide_offsets else 2
        offsets = []
        offset = width * (len(glyphs) + 1)
        for _, _, shape, _ in glyphs:
            offsets.append(offset)
            offset += len(shape)
        offsets.append(offset)
        flags = (0x80 if layout else 0) | (0x08 if wide_offsets else 0) | (0x04 if wide_codes else 0)
        flags |= (0x02 if st.has("italic") else 0) | (0x01 if st.has("bold") else 0)
        flags |= 0x40 if st.has("shiftjis") else 0
        body = bytearray(R.u16(font_id) + bytes([flags, st.int_option("language", 1), len(name)]) + name)
        body += R.u16(len(glyphs))
        for value in offsets:
            body += R.u32(value) if wide_offsets else R.u16(value)
        body += shapes
        for code in codes:
            body += R.u16(code) if wide_codes else bytes([code])
        if layout:
            body += R.s16(st.int_option("ascent", 900)) + R.s16(st.int_option("descent", 200))
            body += R.s16(st.int_option("leading", 0))
            for _, advance, _, _ in glyphs:
                body += R.s16(advance)
            for _, _, _, builder in glyphs:
                body += R.rect(*builder.bounds())
            body += R.u16(len(kerning))
            for first, second, adjustment in kerning:
                body += (R.u16(first) + R.u16(second)) if wide_codes else bytes([first, second])
                body += R.s16(adjustment)
        return R.tag(TAG.DefineFont3 if version == 3 else TAG.DefineFont2, bytes(body))

    def tag_fontinfo(self, st):
        name = st.option("name", "Sans").encode("utf-8")
        codes = parse_numbers(st.option("codes", ""), st, "codes") if st.option("codes") else []
        flags = (0x04 if st.has("italic") else 0) | (0x02 if st.has("bold") else 0) | 0x01
        body = R.u16(st.int_arg(0, "font id")) + bytes([len(name)]) + name + bytes([flags])
        if st.int_option("version", 2) == 2:
            body += bytes([st.int_option("language", 1)])
        body += b"".join(R.u16(code) for code in codes)
        return R.tag(TAG.DefineFontInfo2 if st.int_option("version", 2) == 2 else TAG.DefineFontInfo, body)

    def tag_font4(self, st):
        flags = (0x02 if st.has("italic") else 0) | (0x01 if st.has("bold") else 0)
        data = read_data(st, self.base_dirs)
        flags |= 0x04 if data else 0
        return R.tag(TAG.DefineFont4, R.u16(st.int_arg(0, "id")) + bytes([flags]) + R.string(st.option("name", "Sans")) + data)

    def tag_alignzones(self, st):
        body = bytearray(R.u16(st.int_arg(0, "font id")) + bytes([st.int_option("hint", 1) << 6]))
        for zone in st.option("zones", "").split(","):
            if not zone:
                continue
            count, mask = (int(part) for part in zone.split(":"))
            body += bytes([count]) + b"\x00\x00\x00\x00" * count + bytes([mask])
        return R.tag(TAG.DefineFontAlignZones, bytes(body))

    def tag_sound(self, st):
        flags = sound_flags(st)
        data = read_data(st, self.base_dirs)
        if not data and st.int_option("bytes") is not None:
            data = bytes(i & 0xFF for i in range(st.int_option("bytes")))
        body = R.u16(st.int_arg(0, "id")) + bytes([flags]) + R.u32(st.int_option("samples", len(data)))
        if flags >> 4 == 2:
            body += R.s16(st.int_option("seek", 0))
        return R.tag(TAG.DefineLoadedSound if st.has("fromfile") else TAG.DefineSound, body + data)

    def tag_startsound(self, st):
        info_flags = 0
        info = b""
        if st.int_option("in") is not None:
            info_flags |= 1
            info += R.u32(st.int_option("in"))
        if st.int_option("out") is not None:
            info_flags |= 2
            info += R.u32(st.int_option("out"))
        if st.int_option("loops") is not None:
            info_flags |= 4
            info += R.u16(st.int_option("loops"))
        if st.option("envelope") is not None:
            info_flags |= 8
            points = [p.split(":") for p in st.option("envelope").split(",")]
            info += bytes([len(points)])
            for position, left, right in points:
                info += R.u32(int(position)) + R.u16(int(left)) + R.u16(int(right))
        info_flags |= (0x20 if st.has("stop") else 0) | (0x10 if st.has("nomultiple") else 0)
        if st.option("class") is not None:
            return R.tag(TAG.StartSound2, R.string(st.option("class")) + bytes([info_flags]) + info)
        return R.tag(TAG.StartSound, R.u16(st.int_arg(0, "sound id")) + bytes([info_flags]) + info)

    def tag_streamhead(self, st):
        flags = sound_flags(st)
        body = bytes([flags & 0x0F, flags]) + R.u16(st.int_option("samples", 0))
        if flags >> 4 == 2:
            body += R.s16(st.int_option("seek", 0))
        return R.tag(TAG.SoundStreamHead2 if st.int_option("version", 2) == 2 else TAG.SoundStreamHead, body)

    def tag_streamblock(self, st):
        data = read_data(st, self.base_dirs)
        if not data:
            data = bytes(i & 0xFF for i in range(st.int_option("bytes", 0)))
        if st.int_option("mp3samples") is not None:
            data = R.u16(st.int_option("mp3samples")) + R.s16(st.int_option("seek", 0)) + data
        return R.tag(TAG.SoundStreamBlock, data)

    def tag_binary(self, st):
        return R.tag(TAG.DefineBinaryData, R.u16(st.int_arg(0, "id")) + R.u32(0) + read_data(st, self.base_dirs))

    def tag_textsettings(self, st):
        fits = {"none": 0, "pixel": 1, "subpixel": 2}
        fit = st.option("gridfit", "none")
        if fit not in fits:
            raise st.error("gridfit is none, pixel or subpixel")
        flags = (0x40 if st.has("advanced") else 0) | (fits[fit] << 3)
        body = R.u16(st.int_arg(0, "id")) + bytes([flags])
        body += struct.pack("<ff", st.float_option("thickness", 0.0), st.float_option("sharpness", 0.0)) + b"\x00"
        return R.tag(TAG.TextRenderingSettings, body)

    def tag_scalinggrid(self, st):
        xmin, ymin, xmax, ymax = parse_numbers(st.arg(1, "rectangle"), st, "rectangle", 4)
        return R.tag(TAG.DefineScalingGrid, R.u16(st.int_arg(0, "id")) + R.rect(xmin, xmax, ymin, ymax))

    def tag_video(self, st):
        body = R.u16(st.int_arg(0, "id")) + R.u16(st.int_option("frames", 1)) + R.u16(st.int_option("width", 160))
        body += R.u16(st.int_option("height", 120)) + bytes([st.int_option("flags", 0), st.int_option("codec", 2)])
        return R.tag(TAG.DefineVideoStream, body)

    def tag_videoframe(self, st):
        body = R.u16(st.int_arg(0, "stream id")) + R.u16(st.int_arg(1, "frame")) + read_data(st, self.base_dirs)
        return R.tag(TAG.VideoFrame, body)

    def tag_jpegtables(self, st):
        return R.tag(TAG.JpegTables, read_data(st, self.base_dirs))

    def tag_export(self, st):
        entries = [item.split("=", 1) for item in st.args] + list(st.options.items())
        body = R.u16(len(entries))
        for character, name in entries:
            body += R.u16(int(character, 0)) + R.string(name)
        return R.tag(TAG.Export, body)

    def tag_import(self, st):
        # Version 2 (tag 71) carries two bytes after the URL: 1 (load the movie), then 0.
        version = st.int_option("version", 1)
        entries = [item.split("=", 1) for item in st.args[1:]]
        entries += [(key, name) for key, name in st.options.items() if key != "version"]
        body = R.string(st.arg(0, "url"))
        if version == 2:
            body += b"\x01\x00"
        body += R.u16(len(entries))
        for character, name in entries:
            body += R.u16(parse_int(character, st, "character id")) + R.string(name)
        return R.tag(TAG.Import2 if version == 2 else TAG.Import, body)

    def tag_abc(self, st):
        block = read_data(st, self.base_dirs) if st.option("hex") is not None else read_file(st.arg(0, "block file"), st, self.base_dirs)
        if st.int_option("version", 2) == 1:
            return R.tag(TAG.DoBytecode, block)
        flags = 1 if st.has("lazy") else 0
        return R.tag(TAG.DoBytecode2, R.u32(flags) + R.string(st.option("name", "")) + block)

    def tag_symbolclass(self, st):
        entries = list(st.options.items())
        body = R.u16(len(entries))
        for character, name in entries:
            body += R.u16(parse_int(character, st, "character id")) + R.string(name)
        return R.tag(TAG.SymbolClass, body)

    def tag_action(self, st):
        return R.tag(TAG.DoAction, read_data(st, self.base_dirs) + b"\x00")

    def tag_initaction(self, st):
        return R.tag(TAG.DoInitAction, R.u16(st.int_arg(0, "sprite id")) + read_data(st, self.base_dirs) + b"\x00")

    # Control tags of the display list.
    def tag_place(self, st):
        version = st.int_option("version", 2)
        if version == 1:
            body = R.u16(st.int_arg(0, "character id")) + R.u16(st.int_option("depth", 1))
            body += R.matrix(matrix_from(st))
            return R.tag(TAG.PlaceObject, body)
        return self.place2(st, st.int_arg(0, "character id") if st.args else None, move=False, version=version)

    def tag_move(self, st):
        character = st.int_option("id")
        return self.place2(st, character, move=True, version=st.int_option("version", 2))

    def place2(self, st, character, move, version):
        flags = 0x01 if move else 0
        body = b""
        class_name = st.option("class")
        if class_name is not None:
            flags |= 0x800
        elif character is not None:
            flags |= 0x02
        if st.has("bitmap"):
            flags |= 0x1000
        has_matrix = any(st.option(name) is not None for name in ("matrix", "scale", "rotate", "translate"))
        flags |= 0x04 if has_matrix else 0
        multipliers = st.option("multiply")
        offsets = st.option("add")
        flags |= 0x08 if multipliers is not None or offsets is not None else 0
        flags |= 0x10 if st.option("ratio") is not None else 0
        flags |= 0x20 if st.option("name") is not None else 0
        flags |= 0x40 if st.option("clip") is not None else 0
        actions = st.option("actions")
        flags |= 0x80 if actions is not None else 0
        filters = st.option("filters")
        flags |= 0x100 if filters is not None else 0
        flags |= 0x200 if st.option("blend") is not None else 0
        flags |= 0x400 if st.has("cache") else 0
        flags |= 0x2000 if st.option("visible") is not None else 0
        if flags & 0xFF00 and version == 2:
            version = 3
        meta = st.option("meta")
        if meta is not None and actions is not None:
            raise st.error("meta and actions both end the tag: give one")
        if meta is not None:
            version = 4
        if version == 2:
            body += bytes([flags])
        else:
            body += bytes([flags & 0xFF, flags >> 8])
        body += R.u16(st.int_option("depth", 1))
        if class_name is not None:
            body += R.string(class_name)
        elif character is not None:
            body += R.u16(character)
        if has_matrix:
            body += R.matrix(matrix_from(st))
        if flags & 0x08:
            mult = parse_numbers(multipliers, st, "multiply", 4) if multipliers else None
            add = parse_numbers(offsets, st, "add", 4) if offsets else None
            body += R.color_transform(mult, add)
        if flags & 0x10:
            body += R.u16(st.int_option("ratio"))
        if flags & 0x20:
            body += R.string(st.option("name"))
        if flags & 0x40:
            body += R.u16(st.int_option("clip"))
        if flags & 0x100:
            body += filter_list_bytes(filters, st)
        if flags & 0x200:
            body += bytes([st.int_option("blend")])
        if flags & 0x400:
            body += b"\x01"
        if flags & 0x2000:
            body += bytes([st.int_option("visible")])
        if actions is not None:
            body += read_data(st, self.base_dirs, hex_option="actions", file_option="actionsfile")
        if meta is not None:
            body += read_data(st, self.base_dirs, hex_option="meta", file_option="metafile")
        return R.tag({2: TAG.PlaceObject2, 3: TAG.PlaceObject3, 4: TAG.PlaceObject4}[version], body)

    def tag_remove(self, st):
        depth = st.int_option("depth", 1)
        if st.int_option("id") is not None:
            return R.tag(TAG.RemoveObject, R.u16(st.int_option("id")) + R.u16(depth))
        return R.tag(TAG.RemoveObject2, R.u16(depth))

    def tag_placeimage(self, st):
        xmin, ymin, xmax, ymax = parse_numbers(st.option("bounds", "0,0,200,200"), st, "bounds", 4)
        body = R.u16(st.int_arg(0, "bitmap id")) + R.u16(st.int_option("depth", 1)) + R.rect(xmin, xmax, ymin, ymax)
        return R.tag(TAG.PlaceBitmap, body)

    def tag_tabindex(self, st):
        return R.tag(TAG.SetTabIndex, R.u16(st.int_option("depth", 1)) + R.u16(st.int_option("index", 0)))

    def tag_framelabel(self, st):
        return self.tag_label(st)

    # The whole movie.
    def tags(self, text, path="<source>"):
        # The first base folder is the source's own; the others are searched for includes too.
        root = parse(text, path, search=self.base_dirs[1:])
        return self.body_tags(root.children) + R.tag(TAG.End, b"")

    def movie(self, text, path="<source>", compression=None, version=None):
        body = self.tags(text, path)
        if compression is not None:
            self.compression = compression
        if version is not None:
            self.version = version
        return pack_movie(body, self.version, self.compression, self.width, self.height, self.rate,
                          stage=self.stage)


def frame_header(width, height, rate, frame_count, stage=None):
    x0, y0, x1, y1 = stage if stage else (0, 0, width, height)
    return R.rect(x0, x1, y0, y1) + R.u16(int(round(rate * 256))) + R.u16(frame_count)


def pack_movie(tags, version, compression, width, height, rate, frame_count=None, stage=None):
    """Header, frame header and tags, compressed as asked; stage, when given, is the frame
    rectangle in twips (x0, y0, x1, y1) in place of width and height."""
    if frame_count is None:
        frame_count = count_frames(tags)
    body = frame_header(width, height, rate, frame_count, stage) + tags
    length = 8 + len(body)
    header = SIGNATURES[compression] + bytes([version]) + R.u32(length)
    if compression == "none":
        return header + body
    if compression == "zlib":
        return header + zlib.compress(body, 9)
    # The container keeps the LZMA properties and the raw stream; the stream length comes first.
    packed = lzma.compress(body, format=lzma.FORMAT_ALONE, preset=6)
    properties, stream = packed[:5], packed[13:]
    return header + R.u32(len(stream)) + properties + stream


def count_frames(tags):
    """Show-frame tags at the top level of a tag sequence."""
    count = 0
    pos = 0
    while pos + 2 <= len(tags):
        word = tags[pos] | tags[pos + 1] << 8
        code, length = word >> 6, word & 0x3F
        pos += 2
        if length == 0x3F:
            length = int.from_bytes(tags[pos:pos + 4], "little")
            pos += 4
        if code == 1:
            count += 1
        if code == 0:
            break
        pos += length
    return count
