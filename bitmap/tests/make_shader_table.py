#!/usr/bin/env python3
"""Writes shader_table.txt: what the shader interpreter's operations and sampling give, as numpy
computes them in single precision (integer operations with 32-bit wrapping).

    /usr/bin/python3 make_shader_table.py

Op codes come from bitmap/ShaderOps.def. Lines:
  op <name> <operand bits> <source bits> <result bits> <ulps>   (ulps -1: the bits must match)
  sample <linear> <x bits> <y bits> <r> <g> <b> <a>             (float bits of the four results)
  image <w> <h> <BGRA bytes...>                                 (the sampled picture, one line)
  shade <w> <h> <BGRA bytes...>                                 (the picture the program writes)
Registers: source r0, operand r1, target r2 (holding 0x12345678 before the operation).
"""
import os
import re
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
f32 = np.float32
TARGET_BEFORE = 0x12345678


def ops():
    text = open(os.path.join(HERE, "..", "ShaderOps.def")).read()
    return {name: (int(code), kind) for code, name, kind in re.findall(r"^GLIMT_SHADER_OP\((\d+), (\w+), (\w+)\)", text, re.M)}


def bits(value):
    return int(np.array([value], dtype=np.float32).view(np.uint32)[0])


def ibits(value):
    return value & 0xFFFFFFFF


def signed(b):
    return b - (1 << 32) if b & 0x80000000 else b


def flt(b):
    return np.array([b], dtype=np.uint32).view(np.float32)[0]


FLOATS = [0.0, -0.0, 1.0, -1.0, 0.5, 2.5, -2.5, 3.0, 1e-3, 123.456, -7.25, 1e30, float("inf"), float("-inf"), float("nan")]
INTS = [0, 1, -1, 7, -7, 3, 65536, 12345, 2147483647, -2147483648]


def floor32(v):
    return f32(np.floor(v))


FLOAT_BINARY = {
    "Add": (lambda a, b: a + b, 0),
    "Subtract": (lambda a, b: a - b, 0),
    "Multiply": (lambda a, b: a * b, 0),
    "Divide": (lambda a, b: a / b, 0),
    "Minimum": (lambda a, b: a if a < b else b, 0),
    "Maximum": (lambda a, b: a if a > b else b, 0),
    "Modulo": (lambda a, b: a - b * floor32(a / b), 0),
    "Power": (lambda a, b: f32(np.power(np.float64(a), np.float64(b))), 1),
    "Step": (lambda a, b: f32(0.0) if a < b else f32(1.0), 0),
    "ArcTangent2": (lambda a, b: np.arctan2(a, b), 2),
}
FLOAT_COMPARE = {
    "FloatEqual": lambda a, b: a == b,
    "FloatNotEqual": lambda a, b: a != b,
    "FloatLess": lambda a, b: a < b,
    "FloatLessEqual": lambda a, b: a <= b,
}
FLOAT_UNARY = {
    "Reciprocal": (lambda b: f32(1) / b, 0),
    "Sine": (lambda b: np.sin(b), 4),
    "Cosine": (lambda b: np.cos(b), 4),
    "Tangent": (lambda b: np.tan(b), 4),
    "ArcSine": (lambda b: np.arcsin(b), 4),
    "ArcCosine": (lambda b: np.arccos(b), 4),
    "ArcTangent": (lambda b: np.arctan(b), 4),
    "Sign": (lambda b: f32(1) if b > 0 else (f32(-1) if b < 0 else f32(0)), 0),
    "SquareRoot": (lambda b: np.sqrt(b), 0),
    "ReciprocalSquareRoot": (lambda b: f32(1) / np.sqrt(b), 0),
    "Exponential": (lambda b: np.exp(b), 4),
    "PowerOfTwo": (lambda b: f32(np.power(2.0, np.float64(b))), 1),
    "Logarithm": (lambda b: np.log(b), 4),
    "LogarithmBase2": (lambda b: f32(np.log(np.float64(b))) / f32(0.6931472), 0),
    "Floor": (lambda b: floor32(b), 0),
    "Ceiling": (lambda b: f32(np.ceil(b)), 0),
    "Fraction": (lambda b: b - floor32(b), 0),
}


def idiv(a, b):
    if b == 0:
        return 0
    if b == -1:
        return -a
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


INT_BINARY = {
    "IntegerAdd": lambda a, b: a + b,
    "IntegerSubtract": lambda a, b: a - b,
    "IntegerMultiply": lambda a, b: a * b,
    "IntegerDivide": idiv,
    "Or": lambda a, b: a | b,
    "And": lambda a, b: a & b,
    "ExclusiveOr": lambda a, b: a ^ b,
    "IntegerEqual": lambda a, b: int(a == b),
    "IntegerNotEqual": lambda a, b: int(a != b),
    "IntegerLess": lambda a, b: int(a < b),
    "IntegerLessEqual": lambda a, b: int(a <= b),
}


def op_rows(table):
    rows = []
    floats = [f32(v) for v in FLOATS]
    for name, (fn, ulps) in FLOAT_BINARY.items():
        for a in floats:
            for b in floats:
                rows.append((name, bits(a), bits(b), bits(f32(fn(a, b))), ulps))
    for name, fn in FLOAT_COMPARE.items():
        for a in floats:
            for b in floats:
                rows.append((name, bits(a), bits(b), int(fn(a, b)), -1))
    for name, (fn, ulps) in FLOAT_UNARY.items():
        for b in floats:
            rows.append((name, 0, bits(b), bits(f32(fn(b))), ulps))
    for b in floats:
        rows.append(("Absolute", 0, bits(b), bits(b) & 0x7FFFFFFF, -1))
        rows.append(("Move", 0, bits(b), bits(b), -1))
        if np.isfinite(b) and abs(b) < 2**31:
            rows.append(("FloatToInteger", 0, bits(b), ibits(int(np.rint(b))), -1))
    for b in [f32(v) for v in (0.5, 1.5, 2.5, -0.5, -1.5, 2.4999998, 1e9)]:
        rows.append(("FloatToInteger", 0, bits(b), ibits(int(np.rint(b))), -1))
    for name, fn in INT_BINARY.items():
        for a in INTS:
            for b in INTS:
                rows.append((name, ibits(a), ibits(b), ibits(fn(a, b)), -1))
    for b in INTS:
        rows.append(("Not", 0, ibits(b), ibits(~b), -1))
        rows.append(("IntegerToFloat", 0, ibits(b), bits(f32(b)), -1))
        rows.append(("ClearIfFalse", 0, ibits(b), 0 if b == 0 else TARGET_BEFORE, -1))
    for name, *_ in rows:
        assert name in table, name
    return rows


# Sampling: a 5 x 4 premultiplied picture, B, G, R, A in memory.
W, H = 5, 4
rng = np.random.default_rng(81)


def picture():
    p = rng.integers(0, 256, size=(H, W, 4), dtype=np.int64)
    p[..., :3] = np.minimum(p[..., :3], p[..., 3:4])
    return p


def lrint(v):
    return int(np.rint(v)) if np.isfinite(v) else -(1 << 63)


def nearest(pic, x, y):
    h, w = pic.shape[:2]
    off = f32(-0.5)
    px = min(max(0, lrint((x + off + f32(0.5)) * f32(256))) >> 8, w - 1)
    py = min(max(0, lrint((y + off + f32(0.5)) * f32(256))) >> 8, h - 1)
    b, g, r, a = pic[py, px]
    k = f32(1.0 / 255.0)
    return [f32(r) * k, f32(g) * k, f32(b) * k, f32(a) * k]


def lerp_pair(a, b, g):
    # 32-bit unsigned arithmetic, as the interpreter does it.
    return (a + (((((b & 0xFF00FF) - a) & 0xFFFFFFFF) * g & 0xFFFFFFFF) >> 8)) & 0xFF00FF


def linear(pic, x, y):
    h, w = pic.shape[:2]
    off = f32(-0.5)
    fx = max(0, lrint((x + off) * f32(256)))
    fy = max(0, lrint((y + off) * f32(256)))
    ix, iy = min(w - 1, fx >> 8), min(h - 1, fy >> 8)
    ix1 = ix if ix == w - 1 else ix + 1
    iy1 = iy if iy == h - 1 else iy + 1
    gx, gy = fx & 0xFF, fy & 0xFF

    def word(px, py):
        b, g, r, a = (int(v) for v in pic[py, px])
        return b | g << 8 | r << 16 | a << 24

    w00, w10, w01, w11 = word(ix, iy), word(ix1, iy), word(ix, iy1), word(ix1, iy1)
    br = lerp_pair(lerp_pair(w00 & 0xFF00FF, w10, gx), lerp_pair(w01 & 0xFF00FF, w11, gx), gy)
    ga = lerp_pair(lerp_pair((w00 >> 8) & 0xFF00FF, w10 >> 8, gx), lerp_pair((w01 >> 8) & 0xFF00FF, w11 >> 8, gx), gy)
    return [f32((br >> 16) & 0xFF) / f32(255), f32(ga & 0xFF) / f32(255), f32(br & 0xFF) / f32(255), f32((ga >> 16) & 0xFF) / f32(255)]


def store(values):
    """The output's byte pixel: alpha clamped to 0..1, colours to 0..alpha, B, G, R, A."""
    def clamp(v, hi):
        return f32(0) if not v > 0 else (hi if v > hi else v)
    r, g, b, a = values
    a = clamp(a, f32(1))
    return [lrint(clamp(c, a) * f32(255)) for c in (b, g, r)] + [lrint(a * f32(255))]


def shade(pic, ow, oh):
    """The program of ShaderInterpreterTest's shading case: each output pixel samples the
    picture linearly at (x * 0.8, y * 0.9) of its centre and keeps the result times 1.25,
    alpha as sampled."""
    out = []
    for j in range(oh):
        for i in range(ow):
            x, y = f32(i + 0.5) * f32(0.8), f32(j + 0.5) * f32(0.9)
            r, g, b, a = linear(pic, x, y)
            out += store([r * f32(1.25), g * f32(1.25), b * f32(1.25), a])
    return out


def main():
    table = ops()
    pic = picture()
    with open(os.path.join(HERE, "shader_table.txt"), "w") as f:
        with np.errstate(all="ignore"):
            for name, a, b, result, ulps in op_rows(table):
                f.write("op %s %d %d %d %d\n" % (name, a, b, result, ulps))
        f.write("image %d %d %s\n" % (W, H, " ".join(str(int(v)) for v in pic.flatten())))
        coords = [(-3.0, 0.5), (0.0, 0.0), (0.5, 0.5), (1.25, 2.75), (4.49, 3.51), (4.5, 3.5), (9.0, -1.0), (2.0, 1.999), (0.75, 0.25)]
        for linear_filter in (0, 1):
            for x, y in coords:
                x, y = f32(x), f32(y)
                rgba = (linear if linear_filter else nearest)(pic, x, y)
                f.write("sample %d %d %d %s\n" % (linear_filter, bits(x), bits(y), " ".join(str(bits(v)) for v in rgba)))
        ow, oh = 7, 3
        f.write("shade %d %d %s\n" % (ow, oh, " ".join(str(v) for v in shade(pic, ow, oh))))


if __name__ == "__main__":
    main()
