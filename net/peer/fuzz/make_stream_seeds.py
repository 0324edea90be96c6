#!/usr/bin/env python3
"""Writes the seeds of net_peer_stream_fuzzer: steps of a played multicast stream.

Each step is a kind byte (0 fragment, 1 availability body, 2 clock run, 3 settings), a 16-bit
big-endian length and that many bytes. Fragments are in the wire form: flags, VLU sequence
number, VLU count to follow when flag 0x10 is set, then the data.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "stream_seeds")


def vlu(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def fragment(flags, sequence, to_follow, data):
    body = bytes([flags | (0x10 if to_follow else 0)]) + vlu(sequence)
    if to_follow:
        body += vlu(to_follow)
    return body + data


def step(kind, body):
    return bytes([kind]) + struct.pack(">H", len(body)) + body


def clock(ms):
    return step(2, struct.pack(">I", ms))


SEEDS = {
    "whole-messages": b"\x00" + step(0, fragment(0x20, 1, 0, b"one")) + step(0, fragment(0x20, 2, 1, b"tw"))
    + step(0, fragment(0x00, 3, 0, b"o")) + clock(100),
    "gap-then-window": b"\x00" + step(0, fragment(0x20, 1, 0, b"a")) + step(0, fragment(0x20, 3, 0, b"c")) + clock(9000),
    "as-completed": b"\x01" + step(0, fragment(0x20, 5, 2, b"x")) + step(0, fragment(0x00, 7, 0, b"z"))
    + step(0, fragment(0x00, 6, 1, b"y")) + clock(500),
    "availability": b"\x00" + step(1, vlu(40) + bytes([0xFF, 0x0F])) + clock(3000) + step(0, fragment(0x20, 40, 0, b"t")),
    "end-and-silence": b"\x00" + step(3, struct.pack(">II", 1000, 2000)) + step(0, fragment(0x22, 1, 0, b""))
    + step(0, fragment(0x21, 2, 0, b"")) + clock(5000),
    "top-numbers": b"\x00" + step(0, fragment(0x00, 2**64 - 1, 0, b"m")) + step(0, fragment(0x20, 2**64 - 2, 5, b"n"))
    + clock(10000),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
