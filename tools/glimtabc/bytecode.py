"""Encoding and decoding of method code, with labels and stack-figure estimates."""

from dataclasses import dataclass, field

from . import opcodes
from .encoding import ByteReader, ByteWriter
from .errors import ToolError


@dataclass
class Instr:
    name: str
    operands: list = field(default_factory=list)  # ints, or label names (str) for branch operands
    line: int = None  # source line, for messages


@dataclass
class LabelDef:
    name: str
    line: int = None


@dataclass
class RawBytes:
    """Bytes placed in the code as they are (data, or code that does not decode)."""
    data: bytes
    line: int = None


def _size(item, offset):
    if isinstance(item, LabelDef):
        return 0
    if isinstance(item, RawBytes):
        return len(item.data)
    out = ByteWriter()
    _encode(out, item, lambda _: 0, offset)
    return len(out.data)


def assemble(items, where=None):
    """Returns (code bytes, label offsets). `where` is the file path used in messages."""
    labels = {}
    offset = 0
    for item in items:
        if isinstance(item, LabelDef):
            if item.name in labels:
                raise ToolError(f"label {item.name} defined twice", where, item.line)
            labels[item.name] = offset
        try:
            offset += _size(item, offset)
        except ToolError as error:
            raise ToolError(f"{item.name}: {error.message}", where, item.line) from None

    def resolve(target, line):
        if isinstance(target, int):
            return target
        if target not in labels:
            raise ToolError(f"undefined label {target}", where, line)
        return labels[target]

    out = ByteWriter()
    for item in items:
        if isinstance(item, LabelDef):
            continue
        if isinstance(item, RawBytes):
            out.raw(item.data)
            continue
        try:
            _encode(out, item, lambda t: resolve(t, item.line), len(out.data))
        except ToolError as error:
            if error.path is None:
                raise ToolError(f"{item.name}: {error.message}", where, item.line) from None
            raise
    return bytes(out.data), labels


def _encode(out, instr, resolve, start):
    if instr.name not in opcodes.BY_NAME:
        raise ToolError(f"unknown instruction {instr.name}")
    number, formats = opcodes.BY_NAME[instr.name]
    out.u8(number)
    ops = instr.operands
    if formats == ("switch",):
        if len(ops) < 2:
            raise ToolError("lookupswitch needs a default target and at least one case")
        default, cases = ops[0], ops[1:]
        # Targets of a label are absolute; raw integers are offsets already.
        out.s24(_switch_offset(default, resolve, start))
        out.u30(len(cases) - 1)
        for case in cases:
            out.s24(_switch_offset(case, resolve, start))
        return
    if formats == ("debug",):
        if len(ops) != 4:
            raise ToolError("debug takes kind, string index, register and extra value")
        out.u8(ops[0])
        out.u30(ops[1])
        out.u8(ops[2])
        out.u30(ops[3])
        return
    if len(ops) != len(formats):
        raise ToolError(f"expects {len(formats)} operand(s), got {len(ops)}")
    for fmt, value in zip(formats, ops):
        if fmt == "branch":
            if isinstance(value, str):
                value = resolve(value) - (start + 4)
            out.s24(value)
        elif fmt == "u8":
            out.u8(value)
        elif fmt == "s8":
            if not -128 <= value <= 127:
                raise ToolError(f"byte operand {value} out of range")
            out.u8(value & 0xFF)
        else:
            out.u30(value)


def _switch_offset(target, resolve, start):
    if isinstance(target, str):
        return resolve(target) - start
    return target


def decode(code):
    """Decodes code into (offset, Instr) pairs; returns None when the bytes are not a clean
    instruction sequence (unknown opcode, truncated operand, non-canonical encoding)."""
    inp = ByteReader(code)
    result = []
    try:
        while not inp.at_end():
            start = inp.pos
            number = inp.u8()
            if number not in opcodes.BY_NUMBER:
                return None
            name, formats = opcodes.BY_NUMBER[number]
            operands = []
            if formats == ("switch",):
                operands.append(inp.s24())
                count = inp.u30() + 1
                operands += [inp.s24() for _ in range(count)]
            elif formats == ("debug",):
                operands = [inp.u8(), inp.u30(), inp.u8(), inp.u30()]
            else:
                for fmt in formats:
                    if fmt == "branch":
                        operands.append(inp.s24())
                    elif fmt == "u8":
                        operands.append(inp.u8())
                    elif fmt == "s8":
                        operands.append(inp.s8())
                    else:
                        operands.append(inp.u30())
            result.append((start, Instr(name, operands)))
    except ToolError:
        return None
    # Non-canonical operand encodings would not come back the same.
    check, _ = assemble([instr for _, instr in result])
    return result if check == bytes(code) else None


def branch_targets(offset, instr, size):
    """Absolute targets of a decoded branch or switch at `offset` with encoded `size`."""
    formats = opcodes.BY_NAME[instr.name][1]
    if formats == ("branch",):
        return [offset + size + instr.operands[0]]
    if formats == ("switch",):
        return [offset + rel for rel in instr.operands]
    return []


def estimate_figures(items, multiname_kinds, param_locals, where=None, handlers=()):
    """Max stack, local count and max scope depth of straight code, following every branch.

    `multiname_kinds` maps a multiname index to its kind so that run-time name parts are
    counted; `param_locals` is the local count the signature needs; `handlers` are the labels
    where exception handlers start, with the exception on the stack and an empty scope stack."""
    code_items = [item for item in items if not isinstance(item, LabelDef)]
    if any(isinstance(item, RawBytes) for item in code_items):
        raise ToolError("code with raw bytes needs explicit .maxstack, .locals and .maxscope", where)
    index_of_label = {}
    position = 0
    for item in items:
        if isinstance(item, LabelDef):
            index_of_label[item.name] = position
        else:
            position += 1
    max_scope = 0
    locals_needed = param_locals
    seen = {}
    work = [(0, 0, 0)] + [(index_of_label[label], 1, 0) for label in handlers if label in index_of_label]
    max_stack = 1 if len(work) > 1 else 0
    while work:
        index, depth, scope = work.pop()
        while index < len(code_items):
            if seen.get(index) is not None:
                break
            seen[index] = (depth, scope)
            instr = code_items[index]
            depth += _stack_change(instr, multiname_kinds)
            if depth < 0:
                raise ToolError(f"{instr.name} pops from an empty stack", where, instr.line)
            max_stack = max(max_stack, depth)
            if instr.name in ("pushscope", "pushwith"):
                scope += 1
                max_scope = max(max_scope, scope)
            elif instr.name == "popscope":
                scope -= 1
            locals_needed = max(locals_needed, _local_used(instr) + 1)
            formats = opcodes.BY_NAME[instr.name][1]
            for target in instr.operands if formats in (("branch",), ("switch",)) else []:
                if isinstance(target, str):
                    work.append((index_of_label[target], depth, scope))
            if instr.name in opcodes.TERMINATORS:
                break
            index += 1
    return max_stack, locals_needed, max_scope


def _stack_change(instr, multiname_kinds):
    name = instr.name
    change = opcodes.stack_effect(name)
    ops = instr.operands
    if name in opcodes.ARGC_OPERAND:
        change -= ops[opcodes.ARGC_OPERAND[name]]
    if name == "newobject":
        change -= 2 * ops[0]
    elif name == "newarray":
        change -= ops[0]
    if name in opcodes.RUNTIME_NAME_OPS or name in ("coerce", "astype", "istype"):
        kind = multiname_kinds(ops[0])
        change -= {0x0F: 1, 0x10: 1, 0x11: 2, 0x12: 2, 0x1B: 1, 0x1C: 1}.get(kind, 0)
    return change


def _local_used(instr):
    name = instr.name
    if name in ("getlocal", "setlocal", "kill", "inclocal", "declocal", "inclocal_i", "declocal_i"):
        return instr.operands[0]
    if name == "hasnext2":
        return max(instr.operands)
    if name[:-1] in ("getlocal", "setlocal") and name[-1].isdigit():
        return int(name[-1])
    return -1
