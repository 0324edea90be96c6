#!/usr/bin/env python3
"""Writes StunTable.inc: TURN messages (RFC 5766 over RFC 5389) built here from the published
layout with Python's struct and ipaddress, for the relay client's tests.

    python3 make_stun_table.py > StunTable.inc
"""
import ipaddress
import struct

COOKIE = 0x2112A442


def transaction(counter):
    return struct.pack(">Q", counter)[:4] + struct.pack(">Q", counter)


def attribute(kind, value):
    return struct.pack(">HH", kind, len(value)) + value + b"\0" * (-len(value) % 4)


def message(kind, tid, attributes):
    body = b"".join(attributes)
    return struct.pack(">HHI", kind, len(body), COOKIE) + tid + body


def xor_address(text, port, tid):
    address = ipaddress.ip_address(text)
    mask = struct.pack(">I", COOKIE) + tid
    raw = address.packed
    xored = bytes(b ^ mask[i] for i, b in enumerate(raw))
    return struct.pack(">BBH", 0, 1 if address.version == 4 else 2, port ^ (COOKIE >> 16)) + xored


COUNTER = 0x0102030405060708
T0 = transaction(COUNTER)
T1 = transaction(COUNTER + 1)
SERVER_T = bytes(range(0xA0, 0xAC))

CASES = [
    ("allocate IPv4 with software abc", message(0x0003, T0, [attribute(0x0019, b"\x11\0\0\0"), attribute(0x8022, b"abc")])),
    ("allocate IPv6 without software", message(0x0003, T0, [attribute(0x0019, b"\x11\0\0\0"), attribute(0x0017, b"\x02\0\0\0")])),
    ("send indication to 192.0.2.7:1935", message(0x0016, T1, [attribute(0x0012, xor_address("192.0.2.7", 1935, T1)), attribute(0x0013, b"hello")])),
    ("release refresh", message(0x0004, T1, [attribute(0x000D, b"\0\0\0\0")])),
    ("allocate success relayed 203.0.113.5:49152 lifetime 600", message(0x0103, SERVER_T, [
        attribute(0x0016, xor_address("203.0.113.5", 49152, SERVER_T)), attribute(0x000D, struct.pack(">I", 600))])),
    ("data indication from 192.0.2.7:1935", message(0x0017, SERVER_T, [
        attribute(0x0012, xor_address("192.0.2.7", 1935, SERVER_T)), attribute(0x0013, b"\x0b\x01\x02")])),
    ("data indication from [2001:db8::7]:1935", message(0x0017, SERVER_T, [
        attribute(0x0012, xor_address("2001:db8::7", 1935, SERVER_T)), attribute(0x0013, b"payload")])),
    ("allocate success with error code", message(0x0103, SERVER_T, [
        attribute(0x0016, xor_address("203.0.113.5", 49152, SERVER_T)), attribute(0x0009, b"\0\0\x04\x26")])),
]

print("// Written by make_stun_table.py; do not edit.")
for index, (name, data) in enumerate(CASES):
    print(f"// {name}")
    print(f"static const uint8_t kStun{index}[] = {{ " + ", ".join(f"0x{b:02x}" for b in data) + " };")
