"""The block listing: a complete, line-based text form of a block.

The disassembler writes it and the assembler reads it back to the same bytes.
Every table entry carries its index, and operands refer to entries as `#N`;
comments after ';' show the names they stand for.
"""

import re

from . import abc as A
from . import bytecode
from .asmsyntax import (format_double, format_string_literal, parse_code_line, parse_double_bits, parse_index,
                        parse_int, parse_string_literal, split_top, strip_comment)
from .errors import ToolError

NS_KIND_NAMES = {A.NS_PRIVATE: "private", A.NS_NAMESPACE: "namespace", A.NS_PACKAGE: "package",
                 A.NS_INTERNAL: "internal", A.NS_PROTECTED: "protected", A.NS_EXPLICIT: "explicit",
                 A.NS_STATIC_PROTECTED: "staticprotected"}
NS_KINDS_BY_NAME = {v: k for k, v in NS_KIND_NAMES.items()}
MN_KIND_NAMES = {A.MN_QNAME: "qname", A.MN_QNAME_A: "qnamea", A.MN_RTQNAME: "rtqname", A.MN_RTQNAME_A: "rtqnamea",
                 A.MN_RTQNAME_L: "rtqnamel", A.MN_RTQNAME_LA: "rtqnamela", A.MN_MULTINAME: "multiname",
                 A.MN_MULTINAME_A: "multinamea", A.MN_MULTINAME_L: "multinamel", A.MN_MULTINAME_LA: "multinamela",
                 A.MN_TYPENAME: "typename"}
MN_KINDS_BY_NAME = {v: k for k, v in MN_KIND_NAMES.items()}
CONST_KIND_NAMES = {A.CONST_UNDEFINED: "undefined", A.CONST_UTF8: "utf8", A.CONST_INT: "int", A.CONST_UINT: "uint",
                    A.CONST_DOUBLE: "double", A.CONST_FALSE: "false", A.CONST_TRUE: "true", A.CONST_NULL: "null"}
CONST_KIND_NAMES.update({k: "ns_" + v for k, v in NS_KIND_NAMES.items()})
CONST_KINDS_BY_NAME = {v: k for k, v in CONST_KIND_NAMES.items()}
TRAIT_KIND_NAMES = {A.TRAIT_SLOT: "slot", A.TRAIT_METHOD: "method", A.TRAIT_GETTER: "getter",
                    A.TRAIT_SETTER: "setter", A.TRAIT_CLASS: "class", A.TRAIT_FUNCTION: "function",
                    A.TRAIT_CONST: "const"}
TRAIT_KINDS_BY_NAME = {v: k for k, v in TRAIT_KIND_NAMES.items()}


# Names for comments.

class Namer:
    def __init__(self, abc):
        self.abc = abc

    def string(self, index):
        if index == 0:
            return "(none)"
        if index > len(self.abc.strings):
            return f"(bad string {index})"
        return format_string_literal(self.abc.strings[index - 1])

    def namespace(self, index):
        if index == 0:
            return "*"
        if index > len(self.abc.namespaces):
            return f"(bad namespace {index})"
        ns = self.abc.namespaces[index - 1]
        return f"{NS_KIND_NAMES.get(ns.kind, hex(ns.kind))}({self.string(ns.name) if ns.name else ''})"

    def nsset(self, index):
        if index == 0 or index > len(self.abc.nssets):
            return f"(bad set {index})"
        return "[" + ", ".join(self.namespace(i) for i in self.abc.nssets[index - 1]) + "]"

    def multiname(self, index, depth=0):
        if index == 0:
            return "*"
        if index > len(self.abc.multinames) or depth > 8:
            return f"(bad multiname {index})"
        mn = self.abc.multinames[index - 1]
        attr = "@" if mn.kind in (A.MN_QNAME_A, A.MN_RTQNAME_A, A.MN_RTQNAME_LA, A.MN_MULTINAME_A,
                                  A.MN_MULTINAME_LA) else ""
        name = self.string(mn.name) if mn.name else "*"
        if mn.kind in (A.MN_QNAME, A.MN_QNAME_A):
            return f"{attr}{self.namespace(mn.ns)}::{name}"
        if mn.kind in (A.MN_RTQNAME, A.MN_RTQNAME_A):
            return f"{attr}(rt)::{name}"
        if mn.kind in (A.MN_RTQNAME_L, A.MN_RTQNAME_LA):
            return f"{attr}(rt)::[rt]"
        if mn.kind in (A.MN_MULTINAME, A.MN_MULTINAME_A):
            return f"{attr}{self.nsset(mn.nsset)}::{name}"
        if mn.kind in (A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
            return f"{attr}{self.nsset(mn.nsset)}::[rt]"
        params = ", ".join(self.multiname(p, depth + 1) for p in mn.params)
        return f"{self.multiname(mn.base, depth + 1)}.<{params}>"


# Disassembly.

def disassemble(abc):
    namer = Namer(abc)
    out = [f".abc {abc.major}.{abc.minor}"]
    for name in sorted(abc.count_one_pools):
        out.append(f".emptycount {name}")
    for i, value in enumerate(abc.ints, 1):
        out.append(f".int {i} {value}")
    for i, value in enumerate(abc.uints, 1):
        out.append(f".uint {i} {value}")
    for i, bits in enumerate(abc.doubles, 1):
        out.append(f".double {i} {format_double(bits)}")
    for i, raw in enumerate(abc.strings, 1):
        out.append(f".string {i} {format_string_literal(raw)}")
    for i, ns in enumerate(abc.namespaces, 1):
        out.append(f".namespace {i} {NS_KIND_NAMES[ns.kind]} {ns.name}" + _comment(namer.namespace(i)))
    for i, members in enumerate(abc.nssets, 1):
        out.append(f".nsset {i} [{' '.join(map(str, members))}]" + _comment(namer.nsset(i)))
    for i, mn in enumerate(abc.multinames, 1):
        out.append(f".multiname {i} {_multiname_fields(mn)}" + _comment(namer.multiname(i)))
    for i, method in enumerate(abc.methods):
        fields = [f"return={method.return_type}", f"params={_list(method.param_types)}", f"name={method.name}",
                  f"flags=0x{method.flags:02X}"]
        if method.flags & A.METHOD_HAS_OPTIONAL:
            fields.append("options=[" + " ".join(f"({idx} {CONST_KIND_NAMES.get(kind, kind)})"
                                                 for idx, kind in method.options) + "]")
        if method.flags & A.METHOD_HAS_PARAM_NAMES:
            fields.append(f"paramnames={_list(method.param_names)}")
        signature = ", ".join(namer.multiname(p) for p in method.param_types)
        out.append(f".method {i} {' '.join(fields)}" +
                   _comment(f"{namer.string(method.name)}({signature}):{namer.multiname(method.return_type)}"))
    for i, meta in enumerate(abc.metadata):
        items = " ".join(f"({k} {v})" for k, v in meta.items)
        out.append(f".metadata {i} name={meta.name} items=[{items}]" + _comment(namer.string(meta.name)))
    for i, (inst, cls) in enumerate(zip(abc.instances, abc.classes)):
        fields = [f"name={inst.name}", f"super={inst.super_name}", f"flags=0x{inst.flags:02X}"]
        if inst.flags & A.CLASS_PROTECTED_NS:
            fields.append(f"protectedns={inst.protected_ns}")
        fields += [f"interfaces={_list(inst.interfaces)}", f"iinit={inst.iinit}"]
        out.append("")
        out.append(f".instance {i} {' '.join(fields)}" + _comment(namer.multiname(inst.name)))
        out += _traits(inst.traits, namer)
        out.append(f".class {i} cinit={cls.cinit}")
        out += _traits(cls.traits, namer)
    for i, script in enumerate(abc.scripts):
        out.append("")
        out.append(f".script {i} init={script.init}")
        out += _traits(script.traits, namer)
    for body in abc.bodies:
        out.append("")
        out += _body(body, namer, abc)
    return "\n".join(out) + "\n"


def _comment(text):
    return f"  ; {text}"


def _list(values):
    return "[" + " ".join(map(str, values)) + "]"


def _multiname_fields(mn):
    kind = MN_KIND_NAMES[mn.kind]
    if mn.kind in (A.MN_QNAME, A.MN_QNAME_A):
        return f"{kind} {mn.ns} {mn.name}"
    if mn.kind in (A.MN_RTQNAME, A.MN_RTQNAME_A):
        return f"{kind} {mn.name}"
    if mn.kind in (A.MN_RTQNAME_L, A.MN_RTQNAME_LA):
        return kind
    if mn.kind in (A.MN_MULTINAME, A.MN_MULTINAME_A):
        return f"{kind} {mn.name} {mn.nsset}"
    if mn.kind in (A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
        return f"{kind} {mn.nsset}"
    return f"{kind} {mn.base} {_list(mn.params)}"


def _traits(traits, namer, indent="  "):
    lines = []
    for trait in traits:
        kind = TRAIT_KIND_NAMES[trait.kind]
        fields = [kind, f"name={trait.name}"]
        if trait.kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
            fields += [f"slotid={trait.slot_id}", f"type={trait.type_name}", f"value={trait.value_index}"]
            if trait.value_index:
                fields.append(f"valuekind={CONST_KIND_NAMES.get(trait.value_kind, trait.value_kind)}")
        elif trait.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER):
            fields += [f"dispid={trait.disp_id}", f"method={trait.method}"]
        elif trait.kind == A.TRAIT_CLASS:
            fields += [f"slotid={trait.slot_id}", f"class={trait.class_index}"]
        else:
            fields += [f"slotid={trait.slot_id}", f"method={trait.method}"]
        if trait.attrs:
            fields.append(f"attrs={trait.attrs}")
        if trait.metadata:
            fields.append(f"meta={_list(trait.metadata)}")
        lines.append(f"{indent}.trait {' '.join(fields)}" + _comment(namer.multiname(trait.name)))
    return lines


def _body(body, namer, abc):
    lines = [f".body method={body.method} maxstack={body.max_stack} locals={body.local_count} "
             f"initscope={body.init_scope_depth} maxscope={body.max_scope_depth}"]
    decoded = bytecode.decode(body.code)
    labels = {}
    if decoded is not None:
        starts = {offset for offset, _ in decoded} | {len(body.code)}
        targets = set()
        for offset, instr in decoded:
            size = _encoded_size(decoded, offset, len(body.code))
            for target in bytecode.branch_targets(offset, instr, size):
                if target in starts:
                    targets.add(target)
        for exc in body.exceptions:
            for point in (exc.from_, exc.to, exc.target):
                if point in starts:
                    targets.add(point)
        labels = {offset: f"L{offset}" for offset in sorted(targets)}
    lines += _traits(body.traits, namer)
    for exc in body.exceptions:
        point = lambda value: labels.get(value, str(value))
        lines.append(f"  .catch from={point(exc.from_)} to={point(exc.to)} target={point(exc.target)} "
                     f"type={exc.exc_type} name={exc.var_name}" +
                     _comment(f"{namer.multiname(exc.exc_type)} {namer.multiname(exc.var_name)}"))
    lines.append("  .code")
    if decoded is None:
        for start in range(0, len(body.code), 16):
            lines.append("    .bytes " + " ".join(f"{b:02x}" for b in body.code[start:start + 16]))
    else:
        for offset, instr in decoded:
            if offset in labels:
                lines.append(f"  {labels[offset]}:")
            size = _encoded_size(decoded, offset, len(body.code))
            lines.append("    " + _instruction_text(instr, offset, size, labels, namer, abc))
        if len(body.code) in labels:
            lines.append(f"  {labels[len(body.code)]}:")
    lines.append("  .end")
    return lines


def _encoded_size(decoded, offset, code_length):
    following = [o for o, _ in decoded if o > offset]
    return (min(following) if following else code_length) - offset


def _instruction_text(instr, offset, size, labels, namer, abc):
    from . import opcodes
    formats = opcodes.BY_NAME[instr.name][1]
    ops = instr.operands
    comment = ""
    if formats == ("switch",):
        targets = [labels.get(offset + rel, str(rel)) for rel in ops]
        return f"{instr.name} {targets[0]}, [{', '.join(targets[1:])}]"
    if formats == ("debug",):
        return f"{instr.name} {ops[0]}, #{ops[1]}, {ops[2]}, {ops[3]}" + _comment(namer.string(ops[1]))
    texts = []
    for fmt, value in zip(formats, ops):
        if fmt == "branch":
            texts.append(labels.get(offset + size + value, str(value)))
        elif fmt in ("u30", "u8", "s8"):
            texts.append(str(value))
        else:
            texts.append(f"#{value}")
            comment = _operand_comment(fmt, value, namer, abc)
    text = f"{instr.name} {', '.join(texts)}".rstrip()
    return text + (_comment(comment) if comment else "")


def _operand_comment(fmt, value, namer, abc):
    pools = {"int": abc.ints, "uint": abc.uints}
    if fmt in pools:
        return str(pools[fmt][value - 1]) if 0 < value <= len(pools[fmt]) else "(bad index)"
    if fmt == "double":
        return format_double(abc.doubles[value - 1]) if 0 < value <= len(abc.doubles) else "(bad index)"
    if fmt == "string":
        return namer.string(value)
    if fmt == "namespace":
        return namer.namespace(value)
    if fmt == "multiname":
        return namer.multiname(value)
    if fmt == "method" and value < len(abc.methods):
        return f"method {namer.string(abc.methods[value].name)}"
    return ""


# Assembly of a listing.

def assemble_text(text, path="<listing>"):
    parser = _ListingParser(text, path)
    return parser.parse()


def _raw_index(fmt, text):
    value = parse_index(text)
    if value is None:
        if fmt == "exception" and re.fullmatch(r"\d+", text):
            return int(text)
        raise ToolError(f"a listing refers to table entries as #N, got {text}")
    return value


class _ListingParser:
    def __init__(self, text, path):
        self.path = path
        self.lines = text.splitlines()
        self.pos = 0
        self.abc = A.AbcFile()
        self.current_traits = None
        self.body = None
        self.code_items = None

    def error(self, message, line=None):
        return ToolError(message, self.path, line if line is not None else self.pos)

    def parse(self):
        seen_version = False
        for number, raw in enumerate(self.lines, 1):
            self.pos = number
            text = strip_comment(raw).strip()
            if not text:
                continue
            if self.code_items is not None:
                if text == ".end":
                    self._finish_code()
                else:
                    self.code_items += parse_code_line(text, number, _raw_index, self.path)
                continue
            keyword, _, rest = text.partition(" ")
            try:
                if keyword == ".abc":
                    match = re.fullmatch(r"(\d+)\.(\d+)", rest.strip())
                    if not match:
                        raise self.error("version must be written major.minor")
                    self.abc.major, self.abc.minor = int(match.group(1)), int(match.group(2))
                    seen_version = True
                    continue
                if not seen_version:
                    raise self.error("a listing starts with .abc major.minor")
                self._directive(keyword, rest.strip())
            except ToolError as error:
                if error.path is None:
                    raise self.error(error.message) from None
                raise
        if self.code_items is not None:
            raise self.error("method body without .end", len(self.lines))
        return self.abc

    def _entry(self, pool, rest):
        index_text, _, value = rest.partition(" ")
        index = parse_int(index_text)
        entries = self.abc.pool(pool) if pool in A.POOL_NAMES else pool
        expected = len(entries) + (1 if isinstance(pool, str) else 0)
        if index != expected:
            raise self.error(f"entry {index} out of order: expected {expected}")
        return value.strip()

    def _directive(self, keyword, rest):
        abc = self.abc
        if keyword == ".emptycount":
            if rest not in A.POOL_NAMES:
                raise self.error(f"unknown table {rest}")
            abc.count_one_pools.add(rest)
        elif keyword == ".int":
            abc.ints.append(parse_int(self._entry("int", rest)))
        elif keyword == ".uint":
            abc.uints.append(parse_int(self._entry("uint", rest)))
        elif keyword == ".double":
            abc.doubles.append(parse_double_bits(self._entry("double", rest)))
        elif keyword == ".string":
            abc.strings.append(parse_string_literal(self._entry("string", rest)))
        elif keyword == ".namespace":
            kind, _, name = self._entry("namespace", rest).partition(" ")
            if kind not in NS_KINDS_BY_NAME:
                raise self.error(f"unknown namespace kind {kind}")
            abc.namespaces.append(A.Namespace(NS_KINDS_BY_NAME[kind], parse_int(name.strip())))
        elif keyword == ".nsset":
            abc.nssets.append(_int_list(self._entry("nsset", rest)))
        elif keyword == ".multiname":
            abc.multinames.append(_parse_multiname(self._entry("multiname", rest)))
        elif keyword == ".method":
            fields = _fields(self._entry(abc.methods, rest))
            method = A.MethodInfo(parse_int(fields.pop("return", "0")), _int_list(fields.pop("params", "[]")),
                                  parse_int(fields.pop("name", "0")), parse_int(fields.pop("flags", "0")))
            method.options = [(parse_int(i), _const_kind(k)) for i, k in _pairs(fields.pop("options", "[]"))]
            method.param_names = _int_list(fields.pop("paramnames", "[]"))
            _no_more(fields)
            abc.methods.append(method)
        elif keyword == ".metadata":
            fields = _fields(self._entry(abc.metadata, rest))
            meta = A.Metadata(parse_int(fields.pop("name", "0")),
                              [(parse_int(k), parse_int(v)) for k, v in _pairs(fields.pop("items", "[]"))])
            _no_more(fields)
            abc.metadata.append(meta)
        elif keyword == ".instance":
            fields = _fields(self._entry(abc.instances, rest))
            inst = A.Instance(parse_int(fields.pop("name", "0")), parse_int(fields.pop("super", "0")),
                              parse_int(fields.pop("flags", "0")), parse_int(fields.pop("protectedns", "0")),
                              _int_list(fields.pop("interfaces", "[]")), parse_int(fields.pop("iinit", "0")))
            _no_more(fields)
            abc.instances.append(inst)
            self.current_traits = inst.traits
        elif keyword in (".class", ".script"):
            table, key, make = ((abc.classes, "cinit", A.ClassInfo) if keyword == ".class" else
                                (abc.scripts, "init", A.Script))
            fields = _fields(self._entry(table, rest))
            entry = make(parse_int(fields.pop(key, "0")))
            _no_more(fields)
            table.append(entry)
            self.current_traits = entry.traits
        elif keyword == ".trait":
            if self.current_traits is None:
                raise self.error(".trait outside an instance, class, script or body")
            self.current_traits.append(_parse_trait(rest))
        elif keyword == ".body":
            fields = _fields(rest)
            self.body = A.MethodBody(parse_int(fields.pop("method", "0")), parse_int(fields.pop("maxstack", "0")),
                                     parse_int(fields.pop("locals", "0")), parse_int(fields.pop("initscope", "0")),
                                     parse_int(fields.pop("maxscope", "0")))
            _no_more(fields)
            abc.bodies.append(self.body)
            self.current_traits = self.body.traits
            self.catches = []
        elif keyword == ".catch":
            if self.body is None:
                raise self.error(".catch outside a method body")
            fields = _fields(rest)
            self.catches.append((self.pos, fields))
        elif keyword == ".code":
            if self.body is None:
                raise self.error(".code outside a method body")
            self.code_items = []
        else:
            raise self.error(f"unknown directive {keyword}")

    def _finish_code(self):
        code, labels = bytecode.assemble(self.code_items, self.path)
        self.body.code = code
        for line, fields in self.catches:
            def point(name):
                text = fields.pop(name, "0")
                if re.fullmatch(r"\d+", text):
                    return int(text)
                if text not in labels:
                    raise self.error(f"undefined label {text}", line)
                return labels[text]
            exc = A.ExceptionInfo(point("from"), point("to"), point("target"), parse_int(fields.pop("type", "0")),
                                  parse_int(fields.pop("name", "0")))
            _no_more(fields)
            self.body.exceptions.append(exc)
        self.code_items = None
        self.current_traits = None
        self.body = None


def _fields(text):
    fields = {}
    for part in split_top(text, " "):
        if not part:
            continue
        key, eq, value = part.partition("=")
        if not eq:
            raise ToolError(f"expected key=value, got {part}")
        if key in fields:
            raise ToolError(f"{key} given twice")
        fields[key] = value
    return fields


def _no_more(fields):
    if fields:
        raise ToolError(f"unknown field(s) {', '.join(sorted(fields))}")


def _int_list(text):
    text = text.strip()
    if not (text.startswith("[") and text.endswith("]")):
        raise ToolError(f"expected a [list], got {text}")
    return [parse_int(tok) for tok in text[1:-1].split()]


def _pairs(text):
    text = text.strip()
    if not (text.startswith("[") and text.endswith("]")):
        raise ToolError(f"expected a [list] of (a b) pairs, got {text}")
    pairs = re.findall(r"\(\s*(\S+)\s+(\S+)\s*\)", text)
    if re.sub(r"\(\s*\S+\s+\S+\s*\)", "", text[1:-1]).strip():
        raise ToolError(f"expected (a b) pairs in {text}")
    return pairs


def _const_kind(text):
    if text in CONST_KINDS_BY_NAME:
        return CONST_KINDS_BY_NAME[text]
    return parse_int(text)


def _parse_multiname(text):
    parts = split_top(text, " ")
    parts = [p for p in parts if p]
    kind_name, args = parts[0], parts[1:]
    if kind_name not in MN_KINDS_BY_NAME:
        raise ToolError(f"unknown multiname kind {kind_name}")
    kind = MN_KINDS_BY_NAME[kind_name]
    needed = {"qname": 2, "rtqname": 1, "rtqnamel": 0, "multiname": 2, "multinamel": 1, "typename": 2}
    base_name = kind_name[:-1] if kind_name.endswith("a") and kind_name[:-1] in needed else kind_name
    if len(args) != needed[base_name]:
        raise ToolError(f"{kind_name} takes {needed[base_name]} field(s)")
    if base_name == "qname":
        return A.Multiname(kind, ns=parse_int(args[0]), name=parse_int(args[1]))
    if base_name == "rtqname":
        return A.Multiname(kind, name=parse_int(args[0]))
    if base_name == "rtqnamel":
        return A.Multiname(kind)
    if base_name == "multiname":
        return A.Multiname(kind, name=parse_int(args[0]), nsset=parse_int(args[1]))
    if base_name == "multinamel":
        return A.Multiname(kind, nsset=parse_int(args[0]))
    return A.Multiname(kind, base=parse_int(args[0]), params=_int_list(args[1]))


def _parse_trait(text):
    kind_name, _, rest = text.partition(" ")
    if kind_name not in TRAIT_KINDS_BY_NAME:
        raise ToolError(f"unknown trait kind {kind_name}")
    fields = _fields(rest)
    trait = A.Trait(parse_int(fields.pop("name", "0")), TRAIT_KINDS_BY_NAME[kind_name],
                    parse_int(fields.pop("attrs", "0")))
    if trait.kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
        trait.slot_id = parse_int(fields.pop("slotid", "0"))
        trait.type_name = parse_int(fields.pop("type", "0"))
        trait.value_index = parse_int(fields.pop("value", "0"))
        if trait.value_index:
            trait.value_kind = _const_kind(fields.pop("valuekind", "undefined"))
    elif trait.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER):
        trait.disp_id = parse_int(fields.pop("dispid", "0"))
        trait.method = parse_int(fields.pop("method", "0"))
    elif trait.kind == A.TRAIT_CLASS:
        trait.slot_id = parse_int(fields.pop("slotid", "0"))
        trait.class_index = parse_int(fields.pop("class", "0"))
    else:
        trait.slot_id = parse_int(fields.pop("slotid", "0"))
        trait.method = parse_int(fields.pop("method", "0"))
    trait.metadata = _int_list(fields.pop("meta", "[]"))
    if trait.attrs & ~(A.ATTR_FINAL | A.ATTR_OVERRIDE | A.ATTR_UNNAMED):
        raise ToolError("trait attrs take the bits 1 (final), 2 (override) and 8 (no meaning, kept as it is); "
                        "the metadata bit comes from meta=")
    _no_more(fields)
    return trait
