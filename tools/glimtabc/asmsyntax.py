"""Shared lexical rules of the text forms: operand splitting, literals and instruction lines."""

import math
import re

from . import opcodes
from .bytecode import Instr, LabelDef, RawBytes
from .encoding import bits_to_double, double_to_bits
from .errors import ToolError

LABEL_RE = re.compile(r"^([A-Za-z_.$][\w.$]*)\s*:(?!:)")
INDEX_FORMATS = {"int", "uint", "double", "string", "namespace", "multiname", "method", "class", "exception"}


def scan(text):
    """(index, bracket depth) of every character outside double-quoted strings, and whether the
    text ends with its strings and brackets closed."""
    positions = []
    depth = 0
    in_string = False
    escaped = False
    for i, ch in enumerate(text):
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
            continue
        if ch == '"':
            in_string = True
            continue
        if ch in ")]":
            depth -= 1
        positions.append((i, depth))
        if ch in "([":
            depth += 1
    return positions, not in_string and depth == 0


def strip_comment(text, marker=";"):
    """Removes a comment that starts outside string literals."""
    for i, _ in scan(text)[0]:
        if text.startswith(marker, i):
            return text[:i]
    return text


def split_top(text, sep=","):
    """Splits at separators outside strings, parentheses and brackets."""
    positions, balanced = scan(text)
    if not balanced:
        raise ToolError("unbalanced string, parenthesis or bracket")
    cuts = [i for i, depth in positions if depth == 0 and text[i] == sep]
    if not cuts and not text.strip():
        return []
    bounds = [-1] + cuts + [len(text)]
    return [text[a + 1:b].strip() for a, b in zip(bounds, bounds[1:])]


def split_last(text, sep):
    """(before, after) around the last top-level `sep`, or None when there is none."""
    cuts = [i for i, depth in scan(text)[0] if depth == 0 and text.startswith(sep, i)]
    if not cuts:
        return None
    return text[:cuts[-1]], text[cuts[-1] + len(sep):]


_ESCAPES = {"n": 10, "r": 13, "t": 9, "0": 0, '"': 34, "\\": 92, "'": 39, "b": 8, "f": 12, "v": 11}


def parse_string_literal(text):
    """A double-quoted literal with \\n, \\t, \\xNN (a raw byte) and \\uNNNN escapes; returns bytes."""
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise ToolError(f"expected a string literal, got {text}")
    out = bytearray()
    i = 1
    end = len(text) - 1
    while i < end:
        ch = text[i]
        if ch != "\\":
            out += ch.encode("utf-8")
            i += 1
            continue
        if i + 1 >= end:
            raise ToolError("string literal ends with a backslash")
        esc = text[i + 1]
        if esc == "x":
            digits = text[i + 2:i + 4]
            if not re.fullmatch(r"[0-9A-Fa-f]{2}", digits):
                raise ToolError(f"bad \\x escape in {text}")
            out.append(int(digits, 16))
            i += 4
        elif esc == "u":
            digits = text[i + 2:i + 6]
            if not re.fullmatch(r"[0-9A-Fa-f]{4}", digits):
                raise ToolError(f"bad \\u escape in {text}")
            out += chr(int(digits, 16)).encode("utf-8", "surrogatepass")
            i += 6
        elif esc in _ESCAPES:
            out.append(_ESCAPES[esc])
            i += 2
        else:
            raise ToolError(f"unknown escape \\{esc} in {text}")
    return bytes(out)


def format_string_literal(raw):
    """Inverse of parse_string_literal: printable UTF-8 stays, everything else is escaped."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = None
    out = ['"']
    if text is None:
        for byte in raw:
            ch = chr(byte)
            if 0x20 <= byte < 0x7F and ch not in '"\\':
                out.append(ch)
            else:
                out.append(f"\\x{byte:02x}")
    else:
        for ch in text:
            code = ord(ch)
            if ch == '"' or ch == "\\":
                out.append("\\" + ch)
            elif code == 10:
                out.append("\\n")
            elif code == 9:
                out.append("\\t")
            elif code == 13:
                out.append("\\r")
            elif code < 0x20 or code == 0x7F:
                out.append(f"\\x{code:02x}")
            elif 0xD800 <= code <= 0xDFFF or 0xE000 <= code <= 0xF8FF or code in (0x2028, 0x2029) or \
                    0x80 <= code < 0xA0:
                out.append(f"\\u{code:04x}")
            else:
                out.append(ch)
    out.append('"')
    result = "".join(out)
    if parse_string_literal(result) != raw:
        # Text that does not survive the escape rules (lone surrogates) is written byte by byte.
        result = '"' + "".join(f"\\x{b:02x}" for b in raw) + '"'
    return result


def parse_int(text):
    try:
        return int(text, 0)
    except ValueError:
        raise ToolError(f"expected an integer, got {text}") from None


def parse_double_bits(text):
    """A double as written: decimal, NaN, Infinity, -Infinity, or bits:0x... for exact patterns."""
    if text.startswith("bits:"):
        return parse_int(text[5:]) & 0xFFFFFFFFFFFFFFFF
    special = {"NaN": math.nan, "Infinity": math.inf, "+Infinity": math.inf, "-Infinity": -math.inf}
    if text in special:
        return double_to_bits(special[text])
    try:
        return double_to_bits(float(text))
    except ValueError:
        raise ToolError(f"expected a number, got {text}") from None


def format_double(bits):
    value = bits_to_double(bits)
    if math.isnan(value):
        text = "NaN"
    elif math.isinf(value):
        text = "Infinity" if value > 0 else "-Infinity"
    else:
        text = repr(value)
    if parse_double_bits(text) != bits:
        return f"bits:0x{bits:016X}"
    return text


def parse_index(text):
    """`#N` operand form; None when the text is not one."""
    if re.fullmatch(r"#\d+", text):
        return int(text[1:])
    return None


def parse_code_line(text, line, resolve, where):
    """One code line: optional `label:` then an instruction or `.bytes`. Returns items."""
    items = []
    text = text.strip()
    while True:
        match = LABEL_RE.match(text)
        if not match or match.group(1) in opcodes.BY_NAME:
            break
        items.append(LabelDef(match.group(1), line))
        text = text[match.end():].strip()
    if not text:
        return items
    name, _, rest = text.partition(" ")
    rest = rest.strip()
    try:
        if name == ".bytes":
            data = bytes(int(tok, 16) for tok in rest.split())
            items.append(RawBytes(data, line))
            return items
        if name not in opcodes.BY_NAME:
            raise ToolError(f"unknown instruction {name}")
        items.append(Instr(name, _parse_operands(name, rest, resolve), line))
    except ToolError as error:
        if error.path is None:
            raise ToolError(error.message, where, line) from None
        raise
    return items


def _parse_operands(name, text, resolve):
    formats = opcodes.BY_NAME[name][1]
    parts = split_top(text) if text else []
    if formats == ("switch",):
        if len(parts) != 2 or not parts[1].startswith("[") or not parts[1].endswith("]"):
            raise ToolError("lookupswitch takes a default target and a [case, ...] list")
        cases = split_top(parts[1][1:-1])
        if not cases:
            raise ToolError("lookupswitch needs at least one case")
        return [_branch_target(parts[0])] + [_branch_target(case) for case in cases]
    if formats == ("debug",):
        if len(parts) != 4:
            raise ToolError("debug takes kind, string, register and extra value")
        string_index = resolve("string", parts[1])
        return [parse_int(parts[0]), string_index, parse_int(parts[2]), parse_int(parts[3])]
    if len(parts) != len(formats):
        raise ToolError(f"{name} takes {len(formats)} operand(s), got {len(parts)}")
    operands = []
    for fmt, part in zip(formats, parts):
        if fmt == "branch":
            operands.append(_branch_target(part))
        elif fmt in INDEX_FORMATS:
            operands.append(resolve(fmt, part))
        else:
            operands.append(parse_int(part))
    return operands


def _branch_target(text):
    if re.fullmatch(r"[+-]?\d+", text):
        return int(text)
    if not re.fullmatch(r"[A-Za-z_.$][\w.$]*", text):
        raise ToolError(f"bad branch target {text}")
    return text
