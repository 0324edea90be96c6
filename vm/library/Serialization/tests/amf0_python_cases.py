#!/usr/bin/env python3
"""Writes Amf0PythonCases.inc: AMF0 byte strings made by an encoder written here from the
format's table, independently of the C++ writer, for Amf0PythonCasesTests.cpp.

    amf0_python_cases.py > Amf0PythonCases.inc

Each row: what the value is, its bytes, the bytes the runtime writes back after reading them
(empty when the same), and whether the bytes end early (the reader must report the end of the
data, error 2030). Long runs of one byte are written "XX*N", of one pair "XXYY*N", to keep the table small.
"""
import struct


class Undefined:
    pass


class Ecma:
    def __init__(self, dense, named):
        self.dense, self.named = dense, named


class Date:
    def __init__(self, millis, zone=0):
        self.millis, self.zone = millis, zone


class Typed:
    def __init__(self, alias, members):
        self.alias, self.members = alias, members


class Xml:
    def __init__(self, text):
        self.text = text


class Encoder:
    def __init__(self):
        self.out = bytearray()
        self.refs = {}

    def u16(self, v):
        self.out += struct.pack(">H", v)

    def u32(self, v):
        self.out += struct.pack(">I", v)

    def name(self, text):
        data = text.encode("utf-8")
        self.u16(len(data))
        self.out += data

    def end(self):
        self.out += b"\x00\x00\x09"

    def referenced(self, value):
        if id(value) in self.refs:
            self.out += b"\x07"
            self.u16(self.refs[id(value)])
            return True
        self.refs[id(value)] = len(self.refs)
        return False

    def value(self, v):
        if v is None:
            self.out += b"\x05"
        elif v is Undefined:
            self.out += b"\x06"
        elif isinstance(v, bool):
            self.out += b"\x01" + (b"\x01" if v else b"\x00")
        elif isinstance(v, (int, float)):
            self.out += b"\x00" + struct.pack(">d", float(v))
        elif isinstance(v, str):
            data = v.encode("utf-8")
            if len(data) < 65536:
                self.out += b"\x02"
                self.u16(len(data))
            else:
                self.out += b"\x0c"
                self.u32(len(data))
            self.out += data
        elif isinstance(v, Date):
            self.out += b"\x0b" + struct.pack(">dh", v.millis, v.zone)
        elif isinstance(v, Xml):
            data = v.text.encode("utf-8")
            self.out += b"\x0f"
            self.u32(len(data))
            self.out += data
        elif self.referenced(v):
            pass
        elif isinstance(v, list):
            self.out += b"\x0a"
            self.u32(len(v))
            for item in v:
                self.value(item)
        elif isinstance(v, Ecma):
            self.out += b"\x08"
            self.u32(len(v.dense))
            for i, item in enumerate(v.dense):
                self.name(str(i))
                self.value(item)
            for key, item in v.named.items():
                self.name(key)
                self.value(item)
            self.end()
        elif isinstance(v, Typed):
            self.out += b"\x10"
            self.name(v.alias)
            self.members(v.members)
        elif isinstance(v, dict):
            self.out += b"\x03"
            self.members(v)
        else:
            raise TypeError(v)

    def members(self, d):
        for key, item in d.items():
            self.name(key)
            self.value(item)
        self.end()


def encode(v):
    e = Encoder()
    e.value(v)
    return bytes(e.out)


def hexrun(data):
    """Hex bytes; a byte repeated 8 times or more as "XX*N", a pair as "XXYY*N"."""
    parts = []
    i = 0
    while i < len(data):
        pair = data[i:i + 2]
        j = i
        while j + 2 <= len(data) and data[j:j + 2] == pair:
            j += 2
        if len(pair) == 2 and pair[0] != pair[1] and (j - i) // 2 >= 8:
            parts.append("%02X%02X*%d" % (pair[0], pair[1], (j - i) // 2))
            i = j
            continue
        j = i
        while j < len(data) and data[j] == data[i]:
            j += 1
        if j - i >= 8:
            parts.append("%02X*%d" % (data[i], j - i))
        else:
            parts.extend("%02X" % b for b in data[i:j])
        i = j
    return " ".join(parts)


def main():
    shared = {"x": 1}
    cases = [
        ("number 0", 0, None),
        ("number -1.5", -1.5, None),
        ("number 1e300", 1e300, None),
        ("number 2^53", 2.0 ** 53, None),
        ("true", True, None),
        ("false", False, None),
        ("null", None, None),
        ("undefined", Undefined, None),
        ("empty string", "", None),
        ("ASCII string", "hello", None),
        ("UTF-8 string", "caf\u00e9 \u2603 \U0001F600", None),
        ("string of 65535 bytes", "a" * 65535, None),
        ("string of 65536 bytes: long form", "b" * 65536, None),
        ("long string of 70000 UTF-8 bytes", "\u00e9" * 35000, None),
        # One member per object: the order of several is the runtime's hash order.
        ("object", {"a": 1.0}, None),
        ("nested objects", {"o": {"p": {"q": [True, None]}}}, None),
        ("strict array", [1.0, True, "s", None], None),
        ("empty strict array", [], None),
        ("ECMA array of names", Ecma([5.0], {"k": "v"}), None),
        # Only indexes: the runtime writes it back as a strict array.
        ("ECMA array of indexes", Ecma([7.0, 8.0], {}), encode([7.0, 8.0])),
        ("one object twice: a reference", [shared, shared], None),
        ("date", Date(1.5e12), None),
        # The zone is ignored on reading and written as 0.
        ("date with a zone", Date(86400000.0, -60), encode(Date(86400000.0))),
        ("XML document", Xml('<a b="1"/>'), None),
        # An alias nobody registered reads as a plain object.
        ("typed object of an unknown alias", Typed("lab.Beaker", {"volume": 250.0}), encode({"volume": 250.0})),
    ]
    print("// Made by amf0_python_cases.py; do not edit.")
    for what, value, back in cases:
        data = encode(value)
        print('{ "%s", "%s", "%s", false },' % (what, hexrun(data), hexrun(back) if back is not None else ""))
    # Every value cut one byte short.
    for what, value in [("number", -1.5), ("string", "hello"), ("long string", "b" * 65536), ("object", {"a": 1.0}),
                        ("strict array", [1.0, 2.0]), ("date", Date(0.0)), ("ECMA array", Ecma([], {"k": True}))]:
        print('{ "%s cut short", "%s", "", true },' % (what, hexrun(encode(value)[:-1])))


if __name__ == "__main__":
    main()
