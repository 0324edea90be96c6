#!/usr/bin/env python3
"""Writes the seeds of legacy_clip_actions_fuzzer: clip action blocks as movies store them,
each after the fuzzer's first byte (bit 0: 32-bit flags of content version 6 and later; the
rest: the key code asked for).

    python3 make_clip_action_seeds.py [folder]
"""
import os
import struct
import sys


def block(wide, records):
    flag = "<I" if wide else "<H"
    everything = 0
    for flags, _key, _actions in records:
        everything |= flags
    out = struct.pack("<H", 0) + struct.pack(flag, everything)
    for flags, key, actions in records:
        body = (bytes([key]) if key is not None else b"") + actions
        out += struct.pack(flag, flags) + struct.pack("<I", len(body)) + body
    return out + struct.pack(flag, 0)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "clip_action_seeds")
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "enter_frame_v5": bytes([0]) + block(False, [(0x2, None, b"\x07\x00")]),
        "load_unload_v6": bytes([1]) + block(True, [(0x1, None, b"\x06\x00"), (0x4, None, b"\x07\x00")]),
        "key_press_65": bytes([1 | (65 << 1)]) + block(True, [(0x20000 | 0x10, 65, b"\x0a\x00"), (0x20000, 66, b"\x0b")]),
        "past_the_end": bytes([1]) + block(True, [(0x2, None, b"\x01")])[:-4] + struct.pack("<II", 0x2, 1000),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
