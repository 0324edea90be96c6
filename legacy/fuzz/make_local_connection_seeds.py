#!/usr/bin/env python3
"""Writes the seeds of legacy_local_connection_fuzzer into local_connection_seeds/: a flags
byte (1 table left without its closing NUL, 2 message addressed to the fuzzer's listener
"_fuzz", 4 recorded length past the slot, 8 list with a prefix, bits 4-6 the lookup's kind),
the table's length in two bytes, the table, then the message: AMF0 values as senders of
each protocol version write them."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "local_connection_seeds")
os.makedirs(out, exist_ok=True)


def text(value):
    data = value.encode()
    return b"\x02" + struct.pack(">H", len(data)) + data


def number(value):
    return b"\x00" + struct.pack(">d", value)


def flag(value):
    return b"\x01" + (b"\x01" if value else b"\x00")


def entry(name, version, sandbox):
    return name.encode() + b"\x00::" + version.encode() + b"\x00::" + sandbox.encode() + b"\x00"


def seed(name, flags, table, message):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([flags]) + struct.pack(">H", len(table)) + table + message)


args = number(1) + text("two") + b"\x03" + b"\x00\x01x" + number(3) + b"\x00\x00\x09" + b"\x05"
seed("format6", 2, b"\x00", text("localhost") + text("hello") + args)
seed("format7", 2, b"\x00", text("a.com") + flag(False) + flag(True) + text("hello") + args)
seed("format8_file", 2, b"\x00",
     text("localhost") + flag(True) + flag(True) + number(1) + number(10) + text("/tmp/m.zkt") + text("hello") + args)
seed("format9", 2, b"\x00",
     text("www.a.com") + flag(True) + flag(False) + number(0) + number(10) + number(0) + text("hello") + args)
table = entry("_fuzz", "3", "1") + entry("a.com:chat", "3", "2") + b"bare\x00other\x00::2\x00\x00"
seed("table", 0x30, table, text("a.com:chat") + text("a.com") + text("hello"))
seed("unterminated_long", 1 | 4 | 8, b"first\x00", b"\x0c\x00\x00\x00\x05_fuzz" + text("x"))
sys.exit(0)
