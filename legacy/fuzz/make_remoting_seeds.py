#!/usr/bin/env python3
"""Writes the remoting response fuzzer's seeds: AMF0 remoting envelopes a gateway could answer."""
import os
import struct


def text(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b


def number(x):
    return b"\x00" + struct.pack(">d", x)


def string(s):
    return b"\x02" + text(s)


def strict(*values):
    return b"\x0a" + struct.pack(">I", len(values)) + b"".join(values)


def info(level, code):
    return b"\x03" + text("level") + string(level) + text("code") + string(code) + b"\x00\x00\x09"


def envelope(headers, bodies, version=0):
    out = struct.pack(">HH", version, len(headers))
    for name, must, value in headers:
        out += text(name) + bytes([must]) + struct.pack(">I", len(value)) + value
    out += struct.pack(">H", len(bodies))
    for target, value in bodies:
        out += text(target) + text("null") + struct.pack(">I", len(value)) + value
    return out


SEEDS = {
    "results": envelope([], [("/1/onResult", number(3)), ("/2/onStatus", info("error", "Bad"))]),
    "method": envelope([("Credentials", 1, string("x"))], [("serverHello", strict(number(1), number(2)))]),
    "version": envelope([], [("/1/onResult", number(1))], version=3),
    "paths": envelope([], [("/", strict()), ("onError", string("e")), ("/a/b/7/onResult", strict(number(0)))]),
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "remoting_seeds")
os.makedirs(folder, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(folder, name), "wb") as seed:
        seed.write(data)
