#!/usr/bin/env python3
"""Makes the fuzz targets' seeds from the decoders' test streams (tests/fixtures), and the
Spark encoder's from a few settings over random pixels.

    python3 make_seeds.py

Each decoder seed is a few frames of one stream, each as a 16-bit big-endian length and its
bytes. Each encoder seed is the eight header bytes SparkEncoderFuzzer.cpp reads (size, format and
options, quality, budget, key pictures, count) and 300 pixel bytes.
"""
import os
import random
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


# name, header bytes
ENCODER_SEEDS = [
    ("qcif_camera", [175, 143, 2 | 4 | 32, 0, 80, 0, 0b00100001, 5]),
    ("search_budget", [39, 29, 128, 0, 0, 120, 0b00010001, 5]),
    ("odd_24bit_limited", [32, 16, 1 | 16 | 64, 40, 50, 0, 0, 3]),
    ("tiny", [0, 0, 0, 0, 100, 0, 0, 2]),
]


def main():
    generator = random.Random(1)
    os.makedirs(os.path.join(HERE, "seeds", "sparkencoder"), exist_ok=True)
    for name, header in ENCODER_SEEDS:
        pixels = bytes(generator.randrange(256) for _ in range(300))
        with open(os.path.join(HERE, "seeds", "sparkencoder", name), "wb") as out:
            out.write(bytes(header) + pixels)
    for folder, name, count in SEEDS:
        os.makedirs(os.path.join(HERE, "seeds", folder), exist_ok=True)
        seed = b"".join(struct.pack(">H", len(frame)) + frame for frame, _ in zip(frames(name), range(count)))
        with open(os.path.join(HERE, "seeds", folder, name), "wb") as out:
            out.write(seed)


if __name__ == "__main__":
    main()
