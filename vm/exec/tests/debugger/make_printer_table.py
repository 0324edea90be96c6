"""Writes PrinterTable.inc: the text the instruction printer must give for every instruction
of the printer's test block (tests/data/Printer.abcs), from the block toolchain's own reading
of the block: its instruction decoder, operand formats and constant pools. The rows restate
what the toolchain's disassembler shows in the printer's form (branch targets as offsets,
constants by value, names in the VM's multiname form).

usage: PYTHONPATH=tools python3 vm/exec/tests/debugger/make_printer_table.py
"""
import os
import struct
import sys

from glimtabc import abc as A
from glimtabc import abctext, bytecode, opcodes

HERE = os.path.dirname(os.path.abspath(__file__))
LISTING = os.path.join(HERE, "..", "data", "Printer.abcs")
OUTPUT = os.path.join(HERE, "PrinterTable.inc")

NAMED = {"getsuper", "setsuper", "findpropstrict", "findproperty", "finddef", "setproperty", "getproperty",
         "initproperty", "deleteproperty", "coerce", "astype", "istype"}
CALLS = {"callsuper", "callproperty", "callproplex", "callsupervoid", "callpropvoid"}
ATTRIBUTES = {A.MN_QNAME_A, A.MN_RTQNAME_A, A.MN_RTQNAME_LA, A.MN_MULTINAME_A, A.MN_MULTINAME_LA}


def text(raw):
    return raw.decode("utf-8") if isinstance(raw, (bytes, bytearray)) else raw


class Block:
    def __init__(self, abc):
        self.abc = abc

    def string(self, index):
        return text(self.abc.strings[index - 1]) if index else ""

    def namespace_text(self, index):
        """The URI, or None for a public namespace (the empty URI of a package)."""
        ns = self.abc.namespaces[index - 1]
        uri = self.string(ns.name)
        if ns.kind in (A.NS_PACKAGE, A.NS_NAMESPACE) and uri == "":
            return None
        return uri

    def multiname(self, index):
        if index == 0 or index > len(self.abc.multinames):
            return f"invalid multiname index {index}"
        mn = self.abc.multinames[index - 1]
        if mn.kind == A.MN_TYPENAME:
            return self.multiname(mn.base)
        attribute = "@" if mn.kind in ATTRIBUTES else ""
        runtime_name = mn.kind in (A.MN_RTQNAME_L, A.MN_RTQNAME_LA, A.MN_MULTINAME_L, A.MN_MULTINAME_LA)
        name = "[]" if runtime_name else (self.string(mn.name) if mn.name else "*")
        if mn.kind in (A.MN_RTQNAME, A.MN_RTQNAME_A, A.MN_RTQNAME_L, A.MN_RTQNAME_LA):
            return f"{attribute}[]::{name}"
        if mn.kind in (A.MN_QNAME, A.MN_QNAME_A):
            uri = self.namespace_text(mn.ns)
            return (f"{uri}::" if uri is not None else "") + attribute + name
        members = ",".join("public" if self.namespace_text(i) is None else self.namespace_text(i)
                           for i in self.abc.nssets[mn.nsset - 1])
        return f"{attribute}{{{members}}}::{name}"

    def method_name(self, index):
        name = self.abc.methods[index].name
        return self.string(name) if name else None


def double_of(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def number(value):
    if float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def pool_value(values, index, show, invalid=" invalid index="):
    if index == 0 or index > len(values):
        return f"{invalid}{index}"
    return " " + show(values[index - 1])


def instruction_text(block, offset, size, instr):
    abc = block.abc
    name, ops = instr.name, instr.operands
    formats = opcodes.BY_NAME[name][1]
    if name in NAMED:
        return f"{name} {block.multiname(ops[0])}"
    if name in CALLS:
        return f"{name} {block.multiname(ops[0])} {ops[1]}"
    if formats == ("branch",):
        return f"{name} {offset + size + ops[0]}"
    if name == "lookupswitch":
        cases = " ".join(str(offset + rel) for rel in ops[1:])
        return f"{name} default:{offset + ops[0]} maxcase:{len(ops) - 2} {cases}"
    if name == "pushint":
        return name + pool_value(abc.ints, ops[0], str)
    if name == "pushuint":
        return name + pool_value(abc.uints, ops[0], number)
    if name == "pushdouble":
        return name + pool_value(abc.doubles, ops[0], lambda bits: number(double_of(bits)), " invalid_index=")
    if name == "pushnamespace":
        return name + pool_value(abc.namespaces, ops[0],
                                 lambda ns: block.string(ns.name))
    if name in ("pushstring", "debugfile"):
        index = ops[0]
        if index == 0 or index > len(abc.strings):
            return f"{name} invalid string index={index}"
        return f'{name} "{block.string(index)}"'
    if name in ("newfunction", "callstatic"):
        index = ops[0]
        out = name + (" invalid" if index >= len(abc.methods) else "") + f" method_id={index}"
        if name == "callstatic":
            out += f" argc={ops[1]}"
        if index < len(abc.methods):
            method = block.method_name(index)
            out += f" {method}" if method else " null"
        return out
    if name == "debug":
        return name
    if name == "newclass":
        index = ops[0]
        # The class's own type, which the VM names after its instances with a "$".
        return f"{name} {block.multiname(abc.instances[index].name)}$" if index < len(abc.instances) else ""

    return " ".join([name] + [str(v) for v in ops])


def c_literal(value):
    out = []
    for byte in value.encode("utf-8"):
        if byte in (0x22, 0x5C):
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


def main():
    with open(LISTING, encoding="utf-8") as f:
        abc = abctext.assemble_text(f.read(), LISTING)
    abc = A.read_abc(A.write_abc(abc))
    block = Block(abc)
    rows = []
    for body in abc.bodies:
        decoded = bytecode.decode(body.code)
        if decoded is None:
            sys.exit("make_printer_table.py: the toolchain cannot decode a body of the block")
        for offset, instr in decoded:
            size = abctext._encoded_size(decoded, offset, len(body.code))
            rows.append(f"    {{ {body.method}, {offset}, {c_literal(instruction_text(block, offset, size, instr))} }},")
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write("// Generated by make_printer_table.py from the block toolchain's reading of Printer.abcs.\n")
        f.write("// { method, code offset, printed text }\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
