#!/usr/bin/env python3
"""Writes the chunk reader fuzzer's seeds into chunk_seeds/: a server's byte stream after one
slice-size byte. Run from this folder."""
import os
import struct


def header(fmt, csid, timestamp=None, length=None, type_=None, stream=None):
    if csid < 64:
        out = bytes([fmt << 6 | csid])
    elif csid < 320:
        out = bytes([fmt << 6, csid - 64])
    else:
        out = bytes([fmt << 6 | 1, (csid - 64) % 256, (csid - 64) // 256])
    if fmt <= 2:
        out += min(timestamp, 0xFFFFFF).to_bytes(3, "big")
    if fmt <= 1:
        out += length.to_bytes(3, "big") + bytes([type_])
    if fmt == 0:
        out += struct.pack("<I", stream)
    if timestamp is not None and timestamp >= 0xFFFFFF:
        out += struct.pack(">I", timestamp)
    return out


def control(type_, payload):
    return header(0, 2, 0, len(payload), type_, 0) + payload


def connect_result():
    body = b"\x02\x00\x07_result" + b"\x00" + struct.pack(">d", 1.0) + b"\x05"
    return header(0, 3, 0, len(body), 20, 0) + body


seeds = {
    "handshake_and_controls": bytes([7, 3]) + bytes(3072) + control(5, struct.pack(">I", 2500000))
    + control(6, struct.pack(">IB", 2500000, 2)) + control(1, struct.pack(">I", 4096)) + connect_result(),
    "no_handshake_many_forms": bytes([64, 1]) + control(1, struct.pack(">I", 60))
    + header(0, 69, 10, 150, 9, 1) + bytes(60) + header(3, 69) + bytes(60) + control(2, struct.pack(">I", 69))
    + header(0, 321, 0xFFFFFF + 5, 4, 8, 1) + b"\xaf\x01\x00\x00" + header(3, 321, 0xFFFFFF + 5) + b"\xaf\x01\x00\x00"
    + header(1, 5, 33, 2, 18) + b"\x05\x00" + header(2, 5, 33) + b"\x05\x00" + control(3, struct.pack(">I", 999)),
    "version_two_acknowledgements": bytes([3, 2]) + control(4, b"\x00\x00\x00\x00\x00\x01")
    + control(5, struct.pack(">I", 100)) + header(0, 4, 0, 300, 9, 1) + bytes(128) + header(3, 4) + bytes(128)
    + header(3, 4) + bytes(44),
    # One-byte chunks open a long message on each of hundreds of chunk streams, more than the
    # reader holds in reassembly at once.
    "many_streams_opening_long_messages": bytes([64, 3]) + bytes(3072) + control(1, struct.pack(">I", 1))
    + b"".join(header(0, csid, 0, 0xA00000, 9, 1) + b"\x01" for csid in range(3, 3 + 500)),
}

os.makedirs("chunk_seeds", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("chunk_seeds", name), "wb") as f:
        f.write(data)
