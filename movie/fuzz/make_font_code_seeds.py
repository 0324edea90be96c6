#!/usr/bin/python3
"""Writes the seeds of movie_font_codes_fuzzer into seeds/font_codes: records of (code choice,
length, body), the choice an index into the fuzzer's codes 10, 13, 48, 62, 75, 91, 11.

Run: /usr/bin/python3 make_font_code_seeds.py
"""
import os
import struct

FONT, FONT_INFO, FONT2, FONT_INFO2, FONT3 = 0, 1, 2, 3, 4
# One glyph shape: one fill bit, no line bits, the end record.
SHAPE = bytes([0x10, 0x00])


def record(choice, body):
    return bytes([choice, len(body)]) + body


def font2(font_id, flags, name, codes, wide):
    """A version-2 or version-3 font of len(codes) empty glyphs with the given codes."""
    count = len(codes)
    table = 2 * count + 2
    offsets = b"".join(struct.pack("<H", table + 2 * i) for i in range(count))
    code_bytes = b"".join(struct.pack("<H" if wide else "<B", c) for c in codes)
    body = struct.pack("<HBB", font_id, flags | (0x04 if wide else 0), 0) + bytes([len(name)]) + name
    return body + struct.pack("<H", count) + offsets + struct.pack("<H", table + 2 * count) + SHAPE * count + code_bytes


def font1(font_id, count):
    offsets = b"".join(struct.pack("<H", 2 * count + 2 * i) for i in range(count))
    return struct.pack("<H", font_id) + offsets + SHAPE * count


def info(font_id, name, codes, wide, version2):
    flags = 0x01 if wide else 0
    body = struct.pack("<H", font_id) + bytes([len(name)]) + name + bytes([flags])
    if version2:
        body += bytes([1])
    return body + b"".join(struct.pack("<H" if wide else "<B", c) for c in codes)


SEEDS = {
    "font2_narrow": record(FONT2, font2(1, 0, b"Sans", [0x41, 0x42, 0x43], False)),
    "font3_wide": record(FONT3, font2(2, 0x01, b"Mincho", [0x41, 0x3042, 0x4E00], True)),
    "font1_info": record(FONT, font1(3, 2)) + record(FONT_INFO, info(3, b"Serif", [0x61, 0x62], False, False)),
    "font1_info2_wide": record(FONT, font1(4, 2)) + record(FONT_INFO2, info(4, b"Gothic", [0x30A2, 0x30A4], True, True)),
    "font1_without_info": record(FONT, font1(5, 3)),
    "font2_cut_table": record(FONT2, font2(6, 0, b"Cut", [0x41, 0x42, 0x43], False)[:-2]),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "font_codes")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
