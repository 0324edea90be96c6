#!/usr/bin/env python3
"""Writes shader_filter_table.txt: display shader programs that GPUFilterChainTests runs as
shader filters in GL and through the CPU interpreter, expecting the same words.

    /usr/bin/python3 make_shader_filter_table.py

Op codes come from bitmap/ShaderOps.def. Each program is two lines:
  program <name> <gl|cpu> <left> <right> <top> <bottom>
  <the records' bytes in hex, the header first>
gl: the translation to GLSL takes the program; cpu: it stays with the interpreter. The four
numbers are the filter's extensions. Random programs keep floats and integers in registers of
their own kind (so that no integer's bits are read as a subnormal float, which GL flushes to
zero) and shade from the output's coordinates and samples of the input.
"""
import os
import random
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DEF = os.path.join(HERE, "..", "..", "..", "bitmap", "ShaderOps.def")
OPS = {name: int(code) for code, name, _ in re.findall(r"^GLIMT_SHADER_OP\((\d+), (\w+), (\w+)\)", open(DEF).read(), re.M)}


def fbits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


class Program:
    def __init__(self, registers):
        self.registers = registers
        self.records = []

    def raw(self, op, target=0, source=0, operand=0, extra=0, b1=0, b2=0, b3=0):
        self.records.append((OPS[op] if isinstance(op, str) else op, b1, b2, b3, target, source, operand, extra))
        return self

    def const(self, reg, value):
        return self.raw("Constant", reg, extra=fbits(value) if isinstance(value, float) else value & 0xFFFFFFFF)

    def coords(self, x, y, slot=0):
        return self.raw("CoordinateX", x, b3=slot).raw("CoordinateY", y, b3=slot)

    def sample(self, target, x, y, linear, mask=0xF, slot=1):
        return self.raw("Sample", target, x, y, b1=int(linear), b2=mask, b3=slot)

    def output(self, target, mask=0xF):
        return self.raw("Output", target, b2=mask)

    def hex(self):
        out = struct.pack("<BBBBIIII", OPS["Header"], 0, 0, 0, len(self.records) + 1, 0, self.registers, 0)
        for r in self.records:
            out += struct.pack("<BBBBIIII", *r)
        return out.hex()


FLOAT_BINARY = ["Add", "Subtract", "Multiply", "Divide", "Minimum", "Maximum", "Modulo", "Step"]
FLOAT_UNARY = ["Move", "Absolute", "Reciprocal", "Sign", "SquareRoot", "ReciprocalSquareRoot", "Floor", "Ceiling",
               "Fraction"]
FLOAT_COMPARE = ["FloatEqual", "FloatNotEqual", "FloatLess", "FloatLessEqual"]
INT_BINARY = ["IntegerAdd", "IntegerSubtract", "IntegerMultiply", "IntegerDivide", "Or", "And", "ExclusiveOr"]
INT_COMPARE = ["IntegerEqual", "IntegerNotEqual", "IntegerLess", "IntegerLessEqual"]
FLOAT_CONSTANTS = [0.5, 1.5, -2.25, 3.0, 0.125, 7.0, 255.0, 0.01, -0.0, 0.0, 0.75, 1.0 / 3.0, 1e6]
INT_CONSTANTS = [0, 1, -1, 3, -7, 255, 65536, 0x7FFFFFFF, -0x80000000]


def random_program(rng):
    """Coordinates and samples, then float, integer and branch operations, then an output of
    fractions (so that most pixels land inside 0..1)."""
    p = Program(64)
    floats, ints = [0, 1], []
    p.coords(0, 1)
    free = iter(range(2, 60))

    def new():
        return next(free)

    for value in rng.sample(FLOAT_CONSTANTS, 4):
        reg = new()
        p.const(reg, value)
        floats.append(reg)
    for value in rng.sample(INT_CONSTANTS, 2):
        reg = new()
        p.const(reg, value)
        ints.append(reg)
    # Samples at moved and scaled coordinates.
    for _ in range(rng.randint(1, 2)):
        sx, sy, scale = new(), new(), new()
        p.const(scale, rng.choice([0.8, 1.0, 1.25, 0.5, -1.0]))
        p.raw("Multiply", sx, 0, scale).raw("Multiply", sy, 1, scale)
        shift = rng.choice(floats)
        p.raw("Add", sx, shift, sx)
        target = new()
        for _ in range(3):
            new()
        mask = rng.choice([0xF, 0xF, 0xE, 0x9, 0x6])
        p.sample(target, sx, sy, rng.random() < 0.5, mask)
        floats.extend(target + j for j in range(4) if mask & (8 >> j))

    def emit_op(depth):
        kind = rng.random()
        if kind < 0.45:
            op = rng.choice(FLOAT_BINARY)
            t = new()
            p.raw(op, t, rng.choice(floats), rng.choice(floats))
            return ("f", t)
        if kind < 0.65:
            op = rng.choice(FLOAT_UNARY)
            t = new()
            p.raw(op, t, rng.choice(floats))
            return ("f", t)
        if kind < 0.75:
            t = new()
            p.raw("FloatToInteger", t, rng.choice(floats))
            return ("i", t)
        if kind < 0.85 and ints:
            op = rng.choice(INT_BINARY + ["Not"])
            t = new()
            p.raw(op, t, rng.choice(ints), rng.choice(ints))
            return ("i", t)
        if kind < 0.93 and ints:
            t = new()
            p.raw("IntegerToFloat", t, rng.choice(ints))
            return ("f", t)
        c, t = new(), new()
        p.raw(rng.choice(FLOAT_COMPARE), c, rng.choice(floats), rng.choice(floats))
        p.raw("Select", t, c, rng.choice(floats), rng.choice(floats))
        return ("f", t)

    def add(result):
        (floats if result[0] == "f" else ints).append(result[1])

    for _ in range(rng.randint(4, 9)):
        add(emit_op(0))
    # A branch on a comparison: both ways write the registers read after it.
    if rng.random() < 0.7:
        c = new()
        p.raw(rng.choice(FLOAT_COMPARE + INT_COMPARE[:0]), c, rng.choice(floats), rng.choice(floats))
        shared = new()
        p.raw("If", c, 4)
        inner = emit_op(1)
        p.raw("Multiply", shared, inner[1] if inner[0] == "f" else floats[0], rng.choice(floats))
        if rng.random() < 0.5:
            c2 = new()
            p.raw("FloatLess", c2, rng.choice(floats), rng.choice(floats))
            p.raw("If", c2, 4).raw("Add", shared, shared, rng.choice(floats)).raw("EndIf")
        p.raw("Else")
        p.raw("Subtract", shared, rng.choice(floats), rng.choice(floats))
        p.raw("EndIf")
        floats.append(shared)
    for _ in range(rng.randint(2, 5)):
        add(emit_op(0))
    out = new()
    for _ in range(3):
        new()
    factor = new()
    p.const(factor, rng.choice([0.37, 1.0, 0.013, 2.5]))
    for j in range(4):
        source = rng.choice(floats[-8:])
        if rng.random() < 0.25:
            p.raw("Move", out + j, source)
        else:
            p.raw("Multiply", out + j, factor, source).raw("Fraction", out + j, out + j)
    p.output(out, rng.choice([0xF, 0xF, 0xF, 0xE, 0xB, 0x1]))
    p.raw("NextGroup")
    return p


def copy_program(linear, scale, shift):
    p = Program(12)
    p.coords(0, 1).const(2, scale).const(3, shift)
    p.raw("Multiply", 0, 2, 0).raw("Multiply", 1, 2, 1).raw("Add", 0, 3, 0).raw("Add", 1, 3, 1)
    return p.sample(4, 0, 1, linear).output(4).raw("NextGroup")


def edge_program(x, y, linear):
    """Samples at one fixed position: the interpreter's edge rules for the far, negative,
    huge and not-a-number positions."""
    p = Program(10)
    p.const(0, x).const(1, y)
    return p.sample(4, 0, 1, linear).output(4).raw("NextGroup")


def special_values_program():
    """Signed zeros, division by zero, infinities, NaN, lrintf of large magnitudes and integer
    division by 0 and -1, each turned into an output channel."""
    p = Program(40)
    p.coords(0, 1)
    p.const(2, -0.0).const(3, 0.0).const(4, 3e9).const(5, -1e20).const(6, 0).const(7, -1).const(8, 0.25)
    p.raw("Multiply", 10, 2, 0)          # -0 x x: -0 (x > 0)
    p.raw("Divide", 11, 10, 8)           # 0.25 / -0: -inf
    p.raw("Divide", 12, 3, 3)            # 0 / 0: NaN
    p.raw("Maximum", 13, 12, 8)          # NaN > 0.25 is false: 0.25... as the interpreter picks
    p.raw("Minimum", 14, 2, 3)           # the zeros' order
    p.raw("Reciprocal", 15, 14)          # 1 / +-0
    p.raw("Sign", 16, 15)
    p.raw("FloatToInteger", 17, 4)       # 3e9: low 32 bits of the long
    p.raw("FloatToInteger", 18, 5)       # -1e20: past 2^63, 0
    p.raw("IntegerDivide", 19, 6, 17)    # / 0
    p.raw("IntegerDivide", 20, 7, 17)    # / -1
    p.raw("IntegerAdd", 21, 19, 20)
    p.raw("IntegerAdd", 21, 18, 21)
    p.raw("IntegerToFloat", 22, 21)
    p.raw("Multiply", 23, 22, 8)
    p.raw("Fraction", 24, 23)
    p.raw("Step", 25, 15, 8)
    p.raw("Absolute", 26, 11)
    p.raw("Reciprocal", 27, 26)          # 1 / inf: 0
    p.raw("Add", 28, 27, 16)
    p.raw("Multiply", 29, 8, 13)
    return p.raw("Move", 30, 24).raw("Move", 31, 25).raw("Move", 32, 28).raw("Move", 33, 29).output(30).raw(
        "NextGroup")


def refused_programs():
    out = []
    p = Program(8)
    p.coords(0, 1).raw("Sine", 2, 0).output(2).raw("NextGroup")
    out.append(("sine", p))
    p = Program(8)
    p.coords(0, 1).raw("Power", 2, 0, 1).output(2).raw("NextGroup")
    out.append(("power", p))
    p = Program(8)
    p.coords(0, 1).const(3, 0.01).raw("Add", 2, 3, 2).output(2).raw("NextGroup")
    out.append(("accumulator read before written", p))
    p = Program(8)
    p.coords(0, 1).raw("FloatLess", 2, 0, 1).raw("If", 2, 4).output(4).raw("EndIf").raw("NextGroup")
    out.append(("output in a branch", p))
    p = Program(8)
    p.coords(0, 1).output(0).output(0).raw("NextGroup")
    out.append(("two outputs", p))
    p = Program(10)
    p.coords(0, 1).sample(4, 0, 1, False, slot=2).output(4).raw("NextGroup")
    out.append(("sample of slot 2", p))
    p = Program(8)
    p.coords(0, 1).raw("FloatLess", 2, 0, 1).raw("If", 2, 1).raw("If", 2, 1).raw("Move", 3, 0).raw("EndIf")
    p.raw("EndIf").output(0).raw("NextGroup")
    out.append(("nested past the stack", p))
    p = Program(8)
    p.coords(0, 1).raw("FloatLess", 2, 0, 1).raw("If", 2, 4).raw("Move", 3, 0).raw("EndIf").raw("Move", 4, 3)
    p.output(4).raw("NextGroup")
    out.append(("written in one way only", p))
    p = Program(8)
    p.coords(0, 1).raw("NextGroup").output(0)
    out.append(("output after the next group", p))
    return out


def main():
    rng = random.Random(96)
    lines = ["# Made by make_shader_filter_table.py: display shader programs run as shader filters."]

    def put(name, where, program, extension=(0, 0, 0, 0)):
        lines.append("program %s %s %d %d %d %d" % (name.replace(" ", "_"), where, *extension))
        lines.append(program.hex())

    # Copies moved by whole pixels and by half a pixel, reaching past the input.
    put("moved_nearest", "gl", copy_program(False, 1.0, 2.0), (2, 0, 1, 0))
    put("moved_linear", "gl", copy_program(True, 1.0, 0.5), (0, 3, 0, 2))
    put("scaled_linear", "gl", copy_program(True, 0.8, 0.3), (3, 2, 1, 4))
    put("mirrored_nearest", "gl", copy_program(False, -1.0, 200.0), (-2, -2, -1, -1))
    put("half_linear", "gl", copy_program(True, 0.5, -3.7), (5, 5, 5, 5))
    for i, (x, y) in enumerate([(-3.0, 2.0), (1e30, 4.5), (float("nan"), 7.25), (float("inf"), float("-inf")),
                                (3e9, 17.0), (257.49, 60.51), (12.0, -0.0)]):
        put("edge_nearest_%d" % i, "gl", edge_program(x, y, False))
        put("edge_linear_%d" % i, "gl", edge_program(x, y, True))
    put("special_values", "gl", special_values_program())
    for i in range(40):
        extension = rng.choice([(0, 0, 0, 0), (2, 3, 1, 0), (-1, 0, -2, 1)])
        put("random_%d" % i, "gl", random_program(rng), extension)
    for name, program in refused_programs():
        put(name, "cpu", program)
    open(os.path.join(HERE, "shader_filter_table.txt"), "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
