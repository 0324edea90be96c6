#!/usr/bin/env python3
"""Decodes a telemetry stream: a sequence of top-level AMF3 values, written from the published
AMF3 format (markers, U29 integers, string, object and class references), independently of the
C++ library.

As the telemetry receiver does, it keeps strings and class descriptions for the whole stream and
forgets objects after each top-level value.

    python3 amf3_decode.py FILE     (or the bytes on standard input)

Prints one line per top-level value: its canonical JSON form (sorted keys, no spaces). Objects
are {"$class": name, member: value...} with dynamic members as well; arrays are {"$dense": [...],
"$assoc": {...}}; dates {"$date": ms}; XML {"$xml": text, "document": bool}; byte arrays
{"$bytes": hex}; vectors {"$vector": kind, "fixed": bool, "items": [...]} (object vectors also
"type"); dictionaries {"$dict": [[key, value]...], "weak": bool}; doubles that are not finite
{"$double": "nan" | "inf" | "-inf"}; integers written as doubles stay floats (1.0).
"""
import json
import math
import struct
import sys


class Truncated(Exception):
    pass


class Decoder:
    def __init__(self, data):
        self.data = data
        self.position = 0
        self.strings = []
        self.traits = []
        self.objects = []

    def byte(self):
        if self.position >= len(self.data):
            raise Truncated()
        value = self.data[self.position]
        self.position += 1
        return value

    def take(self, count):
        if self.position + count > len(self.data):
            raise Truncated()
        value = self.data[self.position:self.position + count]
        self.position += count
        return value

    def u29(self):
        value = 0
        for index in range(4):
            byte = self.byte()
            if index == 3:
                return value << 8 | byte
            value = value << 7 | (byte & 0x7F)
            if not byte & 0x80:
                return value
        return value

    def double(self):
        number = struct.unpack(">d", self.take(8))[0]
        if math.isnan(number):
            return {"$double": "nan"}
        if math.isinf(number):
            return {"$double": "inf" if number > 0 else "-inf"}
        return number

    def string_body(self):
        word = self.u29()
        if not word & 1:
            return self.strings[word >> 1]
        length = word >> 1
        if length == 0:
            return ""
        text = self.take(length).decode("utf-8")
        self.strings.append(text)
        return text

    def reference(self):
        """The U29 of a composite: (None, object) for a reference, (word, None) otherwise."""
        word = self.u29()
        if not word & 1:
            return None, self.objects[word >> 1]
        return word, None

    def value(self):
        marker = self.byte()
        if marker in (0, 1):
            return None
        if marker == 2:
            return False
        if marker == 3:
            return True
        if marker == 4:
            number = self.u29()
            return number - (1 << 29) if number & (1 << 28) else number
        if marker == 5:
            return self.double()
        if marker == 6:
            return self.string_body()
        word, found = self.reference()
        if found is not None:
            return found
        if marker == 8:
            result = {"$date": None}
            self.objects.append(result)
            result["$date"] = self.double()
            return result
        if marker in (7, 11):
            result = {"$xml": self.take(word >> 1).decode("utf-8"), "document": marker == 7}
            self.objects.append(result)
            return result
        if marker == 12:
            result = {"$bytes": self.take(word >> 1).hex()}
            self.objects.append(result)
            return result
        if marker == 9:
            result = {"$dense": [], "$assoc": {}}
            self.objects.append(result)
            while True:
                name = self.string_body()
                if not name:
                    break
                result["$assoc"][name] = self.value()
            result["$dense"] = [self.value() for _ in range(word >> 1)]
            return result
        if marker == 10:
            return self.object(word)
        if marker in (13, 14, 15, 16):
            return self.vector(marker, word >> 1)
        if marker == 17:
            result = {"$dict": [], "weak": False}
            self.objects.append(result)
            result["weak"] = self.byte() == 1
            for _ in range(word >> 1):
                key = self.value()
                result["$dict"].append([key, self.value()])
            return result
        raise ValueError("marker %d" % marker)

    def object(self, word):
        if word & 3 == 1:
            name, members, dynamic = self.traits[word >> 2]
        else:
            if word & 7 == 7:
                raise ValueError("externalizable class")
            name = self.string_body()
            members = [self.string_body() for _ in range(word >> 4)]
            dynamic = bool(word >> 3 & 1)
            self.traits.append((name, members, dynamic))
        result = {"$class": name}
        self.objects.append(result)
        for member in members:
            result[member] = self.value()
        if dynamic:
            while True:
                member = self.string_body()
                if not member:
                    break
                result[member] = self.value()
        return result

    def vector(self, marker, count):
        kinds = {13: "int", 14: "uint", 15: "double", 16: "object"}
        result = {"$vector": kinds[marker], "fixed": False, "items": []}
        self.objects.append(result)
        result["fixed"] = self.byte() == 1
        if marker == 13:
            result["items"] = [struct.unpack(">i", self.take(4))[0] for _ in range(count)]
        elif marker == 14:
            result["items"] = [struct.unpack(">I", self.take(4))[0] for _ in range(count)]
        elif marker == 15:
            result["items"] = [self.double() for _ in range(count)]
        else:
            result["type"] = self.string_body()
            result["items"] = [self.value() for _ in range(count)]
        return result

    def values(self):
        """The complete top-level values; a value cut short at the end is left out."""
        while self.position < len(self.data):
            start = self.position
            strings, traits = len(self.strings), len(self.traits)
            try:
                value = self.value()
            except Truncated:
                # Read again from its start when more bytes arrive.
                self.position = start
                del self.strings[strings:]
                del self.traits[traits:]
                self.objects = []
                return
            self.objects = []
            yield value

    def feed(self, data):
        """More bytes of the stream; the complete values they finish."""
        self.data = self.data[self.position:] + data
        self.position = 0
        return list(self.values())


def main():
    data = open(sys.argv[1], "rb").read() if len(sys.argv) > 1 else sys.stdin.buffer.read()
    for value in Decoder(data).values():
        print(json.dumps(value, sort_keys=True, separators=(",", ":")))


if __name__ == "__main__":
    main()
