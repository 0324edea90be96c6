#!/usr/bin/env python3
"""An independent reader and writer of shared-object files, written from the file's table and
not from the C++ code: the tests check that it decodes what the runtime writes and that the
runtime reads what it writes.

    python3 shared_object_file.py decode FILE    prints the file as one line of JSON
    python3 shared_object_file.py fixtures DIR   writes the fixture files into DIR

The JSON: {"version", "reserved", "name", "encoding", "records": [[name, value, sync]...],
"relativePath"}. Values: numbers, strings, booleans, null, {"undefined": true}, lists for dense
arrays, {"object": {...}} for objects (the members in order), {"date": ms}, {"ref": n} for an
AMF0 reference, {"bytes": "hex"} for a byte array.
"""
import json
import struct
import sys


class Reader:
    def __init__(self, data, end=None):
        self.data = data
        self.at = 0
        self.end = len(data) if end is None else end

    def take(self, count):
        if self.at + count > self.end:
            raise ValueError("past the end")
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def double(self):
        return struct.unpack(">d", self.take(8))[0]

    def utf(self, count):
        return self.take(count).decode("utf-8")

    def left(self):
        return self.end - self.at


def number(value):
    return int(value) if value == int(value) and abs(value) < 2 ** 53 else value


# AMF0 markers.
A0_NUMBER, A0_BOOLEAN, A0_STRING, A0_OBJECT, A0_NULL, A0_UNDEFINED, A0_REFERENCE = 0, 1, 2, 3, 5, 6, 7
A0_ECMA_ARRAY, A0_OBJECT_END, A0_STRICT_ARRAY, A0_DATE, A0_LONG_STRING = 8, 9, 10, 11, 12
A0_XML, A0_TYPED_OBJECT, A0_SWITCH = 15, 16, 17


class Amf0:
    def __init__(self, reader):
        self.r = reader
        self.objects = 0

    def members(self):
        out = {}
        while True:
            name = self.r.utf(self.r.u16())
            if name == "" and self.r.data[self.r.at] == A0_OBJECT_END:
                self.r.u8()
                return out
            out[name] = self.value()

    def value(self):
        marker = self.r.u8()
        if marker == A0_NUMBER:
            return number(self.r.double())
        if marker == A0_BOOLEAN:
            return self.r.u8() != 0
        if marker == A0_STRING:
            return self.r.utf(self.r.u16())
        if marker == A0_LONG_STRING or marker == A0_XML:
            return self.r.utf(self.r.u32())
        if marker == A0_NULL:
            return None
        if marker == A0_UNDEFINED:
            return {"undefined": True}
        if marker == A0_REFERENCE:
            return {"ref": self.r.u16()}
        if marker == A0_OBJECT:
            self.objects += 1
            return {"object": self.members()}
        if marker == A0_TYPED_OBJECT:
            self.objects += 1
            alias = self.r.utf(self.r.u16())
            return {"object": self.members(), "alias": alias}
        if marker == A0_ECMA_ARRAY:
            self.objects += 1
            self.r.u32()
            members = self.members()
            dense = [members[str(i)] for i in range(len(members)) if str(i) in members]
            if len(dense) == len(members):
                return dense
            return {"object": members}
        if marker == A0_STRICT_ARRAY:
            self.objects += 1
            return [self.value() for _ in range(self.r.u32())]
        if marker == A0_DATE:
            time = number(self.r.double())
            self.r.u16()
            return {"date": time}
        if marker == A0_SWITCH:
            return Amf3(self.r).value()
        raise ValueError("AMF0 marker %d" % marker)


class Amf3:
    def __init__(self, reader):
        self.r = reader
        self.strings = []
        self.objects = []
        self.traits = []

    def u29(self):
        value = 0
        for i in range(4):
            byte = self.r.u8()
            if i == 3:
                return (value << 8) | byte
            value = (value << 7) | (byte & 0x7F)
            if not byte & 0x80:
                return value
        return value

    def string(self):
        word = self.u29()
        if not word & 1:
            return self.strings[word >> 1]
        text = self.r.utf(word >> 1)
        if text:
            self.strings.append(text)
        return text

    def value(self):
        marker = self.r.u8()
        if marker == 0:
            return {"undefined": True}
        if marker == 1:
            return None
        if marker in (2, 3):
            return marker == 3
        if marker == 4:
            value = self.u29()
            return value - (1 << 29) if value & (1 << 28) else value
        if marker == 5:
            return number(self.r.double())
        if marker == 6:
            return self.string()
        if marker in (7, 11):
            word = self.u29()
            if not word & 1:
                return self.objects[word >> 1]
            text = self.r.utf(word >> 1)
            self.objects.append(text)
            return text
        if marker == 8:
            word = self.u29()
            if not word & 1:
                return self.objects[word >> 1]
            made = {"date": number(self.r.double())}
            self.objects.append(made)
            return made
        if marker == 9:
            word = self.u29()
            if not word & 1:
                return self.objects[word >> 1]
            made = []
            self.objects.append(made)
            named = {}
            while True:
                name = self.string()
                if name == "":
                    break
                named[name] = self.value()
            for _ in range(word >> 1):
                made.append(self.value())
            if named:
                return {"object": named, "dense": made}
            return made
        if marker == 10:
            word = self.u29()
            if not word & 1:
                return self.objects[word >> 1]
            if not word & 2:
                traits = self.traits[word >> 2]
            else:
                alias = self.string()
                sealed = [self.string() for _ in range(word >> 4)]
                traits = (alias, bool(word & 8), sealed)
                self.traits.append(traits)
            members = {}
            made = {"object": members}
            if traits[0]:
                made["alias"] = traits[0]
            self.objects.append(made)
            for name in traits[2]:
                members[name] = self.value()
            if traits[1]:
                while True:
                    name = self.string()
                    if name == "":
                        break
                    members[name] = self.value()
            return made
        if marker == 12:
            word = self.u29()
            if not word & 1:
                return self.objects[word >> 1]
            made = {"bytes": self.r.take(word >> 1).hex()}
            self.objects.append(made)
            return made
        raise ValueError("AMF3 marker %d" % marker)


def read_block(r):
    header = r.u16()
    code, length = header >> 6, header & 0x3F
    if length == 0x3F:
        length = r.u32()
    return code, length


def decode(data):
    r = Reader(data)
    code, length = read_block(r)
    if code != 2 or r.at + length > len(data):
        raise ValueError("not a shared-object block")
    end = r.at + length
    body = Reader(data, end)
    body.at = r.at
    if body.take(4) != b"TCSO":
        raise ValueError("no magic")
    version = body.u16()
    reserved = body.u32() if version == 4 else None
    name = body.utf(body.u16())
    encoding = body.u32()
    records = []
    amf3 = Amf3(body)
    while body.left() > 0:
        if encoding == 3:
            key = amf3.string()
            value = amf3.value()
        else:
            key = body.utf(body.u16())
            if body.left() and body.data[body.at] == A0_OBJECT_END:
                break
            value = Amf0(body).value()
        records.append([key, value, body.u8()])
    out = {"version": version, "reserved": reserved, "name": name, "encoding": encoding, "records": records,
           "relativePath": ""}
    if end < len(data):
        tail = Reader(data)
        tail.at = end
        code, length = read_block(tail)
        if code == 3:
            out["relativePath"] = tail.utf(tail.u16())
    return out


# Writing: the fixtures the runtime must read.

def amf0_string(text):
    raw = text.encode("utf-8")
    return struct.pack(">H", len(raw)) + raw


def amf0_value(value):
    if value is None:
        return bytes([A0_NULL])
    if isinstance(value, bool):
        return bytes([A0_BOOLEAN, int(value)])
    if isinstance(value, (int, float)):
        return bytes([A0_NUMBER]) + struct.pack(">d", value)
    if isinstance(value, str):
        return bytes([A0_STRING]) + amf0_string(value)
    if isinstance(value, list):
        return bytes([A0_STRICT_ARRAY]) + struct.pack(">I", len(value)) + b"".join(amf0_value(v) for v in value)
    if isinstance(value, dict):
        out = bytes([A0_OBJECT])
        for key, item in value.items():
            out += amf0_string(key) + amf0_value(item)
        return out + amf0_string("") + bytes([A0_OBJECT_END])
    raise TypeError(value)


def u29(value):
    value &= 0x1FFFFFFF
    if value < 0x80:
        return bytes([value])
    if value < 0x4000:
        return bytes([0x80 | value >> 7, value & 0x7F])
    if value < 0x200000:
        return bytes([0x80 | value >> 14, 0x80 | (value >> 7) & 0x7F, value & 0x7F])
    return bytes([0x80 | value >> 22, 0x80 | (value >> 15) & 0x7F, 0x80 | (value >> 8) & 0x7F, value & 0xFF])


def amf3_string(text):
    # No references: each string is written in full, which every reader must accept.
    raw = text.encode("utf-8")
    return u29(len(raw) << 1 | 1) + raw


def amf3_value(value):
    if value is None:
        return b"\x01"
    if isinstance(value, bool):
        return b"\x03" if value else b"\x02"
    if isinstance(value, int) and -(1 << 28) <= value < (1 << 28):
        return b"\x04" + u29(value)
    if isinstance(value, (int, float)):
        return b"\x05" + struct.pack(">d", value)
    if isinstance(value, str):
        return b"\x06" + amf3_string(value)
    if isinstance(value, list):
        return b"\x09" + u29(len(value) << 1 | 1) + b"\x01" + b"".join(amf3_value(v) for v in value)
    if isinstance(value, dict):
        out = b"\x0A\x0B\x01"
        for key, item in value.items():
            out += amf3_string(key) + amf3_value(item)
        return out + b"\x01"
    raise TypeError(value)


def block(code, body):
    return struct.pack(">HI", code << 6 | 0x3F, len(body)) + body


def encode(name, records, encoding=3, version=4, reserved=0, relative_path=""):
    body = b"TCSO" + struct.pack(">H", version)
    if version == 4:
        body += struct.pack(">I", reserved)
    body += amf0_string(name) + struct.pack(">I", encoding)
    for key, value in records:
        if encoding == 3:
            body += amf3_string(key) + amf3_value(value)
        else:
            body += amf0_string(key) + amf0_value(value)
        body += b"\x00"
    out = block(2, body)
    if relative_path:
        out += block(3, amf0_string(relative_path))
    return out


RECORDS = [("count", 3), ("ratio", 0.25), ("title", "Titration"), ("done", True), ("none", None),
           ("list", [1, "two", False]), ("nested", {"x": -7, "y": "\u00e9"})]

FIXTURES = {
    "amf3.sol": dict(name="state", records=RECORDS),
    "amf0.sol": dict(name="state", records=RECORDS, encoding=0),
    "version2.sol": dict(name="state", records=RECORDS[:3], encoding=0, version=2),
    "version3.sol": dict(name="state", records=RECORDS[:3], version=3),
    "reserved.sol": dict(name="state", records=RECORDS[:1], reserved=0x01020304),
    "longpath.sol": dict(name="state", records=RECORDS[:1], relative_path="/example.com/lab.zkt/state.sol"),
    "othercase.sol": dict(name="STATE", records=RECORDS[:1]),
}


def main(argv):
    if len(argv) == 3 and argv[1] == "decode":
        with open(argv[2], "rb") as f:
            print(json.dumps(decode(f.read()), ensure_ascii=True, sort_keys=True))
        return 0
    if len(argv) == 3 and argv[1] == "fixtures":
        for file_name, spec in FIXTURES.items():
            with open(argv[2] + "/" + file_name, "wb") as f:
                f.write(encode(**spec))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
