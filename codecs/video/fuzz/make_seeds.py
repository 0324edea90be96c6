#!/usr/bin/env python3
"""Makes the fuzz targets' seeds from the decoders' test streams (tests/fixtures).

    python3 make_seeds.py

Each seed is a few frames of one stream, each as a 16-bit big-endian length and its bytes.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
# seed folder, stream, frames taken
SEEDS = [
    ("spark", "odd_small", 3),
    ("spark", "fine_quant", 2),
    ("spark", "four_vectors", 3),
    ("screen", "screen1_grid", 2),
    ("screen", "screen2_grid", 3),
]


def frames(name):
    data = open(os.path.join(FIXTURES, name + ".frames"), "rb").read()
    offset = 0
    while offset + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, offset)
        yield data[offset + 4:offset + 4 + size]
        offset += 4 + size


def main():
    for folder, name, count in SEEDS:
        os.makedirs(os.path.join(HERE, "seeds", folder), exist_ok=True)
        seed = b"".join(struct.pack(">H", len(frame)) + frame for frame, _ in zip(frames(name), range(count)))
        with open(os.path.join(HERE, "seeds", folder, name), "wb") as out:
            out.write(seed)


if __name__ == "__main__":
    main()
