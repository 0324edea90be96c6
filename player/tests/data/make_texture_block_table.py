#!/usr/bin/python3
"""Writes TextureBlocks.inc: block-compressed 16 x 16 textures and the pixels reference decoders
give them, for Texture3DTests.

    /usr/bin/python3 make_texture_block_table.py

- DXT5: random blocks (both orders of the two colours and of the two alphas), decoded by Pillow
  from a DDS file made here. The format reads four colours whatever their order; the system's
  own decoder, used where the device keeps no blocks, decodes the colour half as DXT1 with its
  three-colour case. Its pixels are Pillow's too: the colour halves decoded as DXT1, with the
  alphas of the DXT5 decoding.
- ETC2 RGB and ETC2 RGBA with EAC alpha: random blocks picked so that every mode appears
  (individual and differential, both flips; T; H; planar), decoded by the reference decoder
  below, written from the format's published description (the ETC2 chapter of the Khronos data
  format document, and appendix C of OpenGL ES 3.0).

Pixels are 0xAARRGGBB, rows top first; blocks are in row order, as a texture level holds them.
"""
import io
import os
import random
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 16
BLOCKS = (SIZE // 4) * (SIZE // 4)


# --- DXT5 through Pillow


def dds_file(blocks, fourcc):
    header = struct.pack("<4s7I44x", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, SIZE, SIZE, len(blocks), 0, 0)
    pixel_format = struct.pack("<2I4s5I", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    caps = struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    return header + pixel_format + caps + blocks


def pillow_pixels(data):
    image = Image.open(io.BytesIO(data)).convert("RGBA")
    assert image.size == (SIZE, SIZE)
    return [a << 24 | r << 16 | g << 8 | b for r, g, b, a in image.getdata()]


def dxt5_as_dxt1_colours(blocks, alpha_pixels):
    colour_halves = b"".join(blocks[i + 8:i + 16] for i in range(0, len(blocks), 16))
    colours = pillow_pixels(dds_file(colour_halves, b"DXT1"))
    return [(a & 0xFF000000) | (c & 0xFFFFFF) for a, c in zip(alpha_pixels, colours)]


def dxt5_blocks(rng):
    blocks = bytearray()
    for i in range(BLOCKS):
        block = bytearray(rng.getrandbits(8) for _ in range(16))
        # Half the blocks each way round: the six- and the eight-alpha palettes, and the colour
        # pairs in both orders (DXT5 always reads four colours).
        a0, a1 = sorted(block[0:2])
        block[0:2] = bytes((a1, a0) if i % 2 == 0 else (a0, a1))
        c0, c1 = sorted((struct.unpack_from("<H", block, 8)[0], struct.unpack_from("<H", block, 10)[0]))
        struct.pack_into("<2H", block, 8, *((c1, c0) if (i // 2) % 2 == 0 else (c0, c1)))
        blocks += block
    return bytes(blocks)


# --- ETC2 and EAC, the reference decoder

INTENSITY = [(2, 8), (5, 17), (9, 29), (13, 42), (18, 60), (24, 80), (33, 106), (47, 183)]
DISTANCE = [3, 6, 11, 16, 23, 32, 41, 64]
EAC = [
    (-3, -6, -9, -15, 2, 5, 8, 14), (-3, -7, -10, -13, 2, 6, 9, 12), (-2, -5, -8, -13, 1, 4, 7, 12),
    (-2, -4, -6, -13, 1, 3, 5, 12), (-3, -6, -8, -12, 2, 5, 7, 11), (-3, -7, -9, -11, 2, 6, 8, 10),
    (-4, -7, -8, -11, 3, 6, 7, 10), (-3, -5, -8, -11, 2, 4, 7, 10), (-2, -6, -8, -10, 1, 5, 7, 9),
    (-2, -5, -8, -10, 1, 4, 7, 9), (-2, -4, -8, -10, 1, 3, 7, 9), (-2, -5, -7, -10, 1, 4, 6, 9),
    (-3, -4, -7, -10, 2, 3, 6, 9), (-1, -2, -3, -10, 0, 1, 2, 9), (-4, -6, -8, -9, 3, 5, 7, 8),
    (-3, -5, -7, -9, 2, 4, 6, 8),
]


def clamp(value):
    return max(0, min(255, value))


def bits(word, high, low):
    return (word >> low) & ((1 << (high - low + 1)) - 1)


def signed3(value):
    return value - 8 if value & 4 else value


def extend(value, width):
    return (value << (8 - width)) | (value >> (2 * width - 8))


def etc2_mode(word):
    """individual, differential, T, H or planar."""
    if not bits(word, 33, 33):
        return "individual"
    for high, name in ((63, "T"), (55, "H"), (47, "planar")):
        base, delta = bits(word, high, high - 4), signed3(bits(word, high - 5, high - 7))
        if not 0 <= base + delta <= 31:
            return name
    return "differential"


def pixel_index(word, x, y):
    """The 2-bit index of pixel (x, y): its bits sit at x * 4 + y and 16 above."""
    i = x * 4 + y
    return bits(word, i + 16, i + 16) << 1 | bits(word, i, i)


def etc2_block(word):
    """The 16 colours (r, g, b) of an ETC2 RGB block, indexed [y][x]."""
    mode = etc2_mode(word)
    out = [[None] * 4 for _ in range(4)]
    if mode in ("individual", "differential"):
        if mode == "individual":
            bases = [tuple(extend(bits(word, h - s, h - s - 3), 4) for h in (63, 55, 47)) for s in (0, 4)]
        else:
            first = [bits(word, h, h - 4) for h in (63, 55, 47)]
            second = [f + signed3(bits(word, h - 5, h - 7)) for f, h in zip(first, (63, 55, 47))]
            bases = [tuple(extend(c, 5) for c in first), tuple(extend(c, 5) for c in second)]
        tables = (bits(word, 39, 37), bits(word, 36, 34))
        flip = bits(word, 32, 32)
        for y in range(4):
            for x in range(4):
                sub = (y >= 2) if flip else (x >= 2)
                small, large = INTENSITY[tables[sub]]
                modifier = (small, large, -small, -large)[pixel_index(word, x, y)]
                out[y][x] = tuple(clamp(c + modifier) for c in bases[sub])
        return out
    if mode == "planar":
        ro = extend(bits(word, 62, 57), 6)
        go = extend(bits(word, 56, 56) << 6 | bits(word, 54, 49), 7)
        bo = extend(bits(word, 48, 48) << 5 | bits(word, 44, 43) << 3 | bits(word, 41, 39), 6)
        rh = extend(bits(word, 38, 34) << 1 | bits(word, 32, 32), 6)
        gh = extend(bits(word, 31, 25), 7)
        bh = extend(bits(word, 24, 19), 6)
        rv = extend(bits(word, 18, 13), 6)
        gv = extend(bits(word, 12, 6), 7)
        bv = extend(bits(word, 5, 0), 6)
        for y in range(4):
            for x in range(4):
                out[y][x] = tuple(clamp((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2)
                                  for o, h, v in ((ro, rh, rv), (go, gh, gv), (bo, bh, bv)))
        return out
    if mode == "T":
        c1 = (bits(word, 60, 59) << 2 | bits(word, 57, 56), bits(word, 55, 52), bits(word, 51, 48))
        c2 = (bits(word, 47, 44), bits(word, 43, 40), bits(word, 39, 36))
        c1, c2 = tuple(extend(c, 4) for c in c1), tuple(extend(c, 4) for c in c2)
        d = DISTANCE[bits(word, 35, 34) << 1 | bits(word, 32, 32)]
        paint = [c1, tuple(clamp(c + d) for c in c2), c2, tuple(clamp(c - d) for c in c2)]
    else:  # H
        c1 = (bits(word, 62, 59), bits(word, 58, 56) << 1 | bits(word, 52, 52),
              bits(word, 51, 51) << 3 | bits(word, 49, 47))
        c2 = (bits(word, 46, 43), bits(word, 42, 39), bits(word, 38, 35))
        order = 1 if (c1[0] << 8 | c1[1] << 4 | c1[2]) >= (c2[0] << 8 | c2[1] << 4 | c2[2]) else 0
        d = DISTANCE[bits(word, 34, 34) << 2 | bits(word, 32, 32) << 1 | order]
        c1, c2 = tuple(extend(c, 4) for c in c1), tuple(extend(c, 4) for c in c2)
        paint = [tuple(clamp(c + d) for c in c1), tuple(clamp(c - d) for c in c1),
                 tuple(clamp(c + d) for c in c2), tuple(clamp(c - d) for c in c2)]
    for y in range(4):
        for x in range(4):
            out[y][x] = paint[pixel_index(word, x, y)]
    return out


def eac_block(word):
    """The 16 alphas of an EAC block, indexed [y][x]: pixel (x, y) has the 3-bit index at
    47 - 3 * (x * 4 + y)."""
    base, multiplier, table = bits(word, 63, 56), bits(word, 55, 52), bits(word, 51, 48)
    out = [[0] * 4 for _ in range(4)]
    for y in range(4):
        for x in range(4):
            high = 47 - 3 * (x * 4 + y)
            out[y][x] = clamp(base + EAC[table][bits(word, high, high - 2)] * multiplier)
    return out


def etc2_pixels(blocks, alpha):
    pixels = [0] * (SIZE * SIZE)
    size = 16 if alpha else 8
    for b in range(BLOCKS):
        block = blocks[b * size:(b + 1) * size]
        alphas = eac_block(int.from_bytes(block[:8], "big")) if alpha else [[255] * 4] * 4
        colours = etc2_block(int.from_bytes(block[-8:], "big"))
        bx, by = (b % (SIZE // 4)) * 4, (b // (SIZE // 4)) * 4
        for y in range(4):
            for x in range(4):
                r, g, b_ = colours[y][x]
                pixels[(by + y) * SIZE + bx + x] = alphas[y][x] << 24 | r << 16 | g << 8 | b_
    return pixels


def etc2_colour_blocks(rng):
    """16 colour blocks: three or more of each mode, each flip of the two sub-block modes."""
    wanted = ["individual", "individual", "differential", "differential"] + ["T", "H", "planar"] * 3
    wanted += ["individual", "differential", "planar"]
    blocks = []
    for i, mode in enumerate(wanted):
        while True:
            word = rng.getrandbits(64)
            if mode in ("individual", "differential"):
                word = (word & ~1 << 32) | (i % 2) << 32  # the flip bit
            if etc2_mode(word) == mode:
                blocks.append(word.to_bytes(8, "big"))
                break
    return blocks


def eac_blocks(rng):
    blocks = []
    for i in range(BLOCKS):
        word = rng.getrandbits(64)
        if i % 5 == 0:
            word &= ~(0xF << 52)  # multiplier 0: every alpha is the base
        blocks.append(word.to_bytes(8, "big"))
    return blocks


# --- the table


def array(kind, name, values, per_line, width):
    lines = ["static const %s %s[] = {" % (kind, name)]
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join("0x%0*X," % (width, v) for v in values[i:i + per_line]))
    lines.append("};")
    return lines


def main():
    rng = random.Random(20261217)
    dxt5 = dxt5_blocks(rng)
    etc2 = b"".join(etc2_colour_blocks(rng))
    etc2_alpha = b"".join(a + c for a, c in zip(eac_blocks(rng), etc2_colour_blocks(rng)))
    lines = ["// Made by make_texture_block_table.py: 16 x 16 textures of DXT5 blocks (decoded by Pillow, and with",
             "// their colours in DXT1's three-colour case where the first colour is not above the second),",
             "// ETC2 RGB blocks and ETC2 blocks with EAC alpha (decoded by the script's reference decoder).",
             "// Pixels are 0xAARRGGBB, rows top first.", ""]
    lines += array("uint8_t", "kDxt5Blocks", list(dxt5), 16, 2)
    dxt5_pixels = pillow_pixels(dds_file(dxt5, b"DXT5"))
    lines += array("uint32_t", "kDxt5Pixels", dxt5_pixels, 8, 8)
    lines += array("uint32_t", "kDxt5ThreeColourPixels", dxt5_as_dxt1_colours(dxt5, dxt5_pixels), 8, 8)
    lines += array("uint8_t", "kEtc2Blocks", list(etc2), 16, 2)
    lines += array("uint32_t", "kEtc2Pixels", etc2_pixels(etc2, False), 8, 8)
    lines += array("uint8_t", "kEtc2AlphaBlocks", list(etc2_alpha), 16, 2)
    lines += array("uint32_t", "kEtc2AlphaPixels", etc2_pixels(etc2_alpha, True), 8, 8)
    with open(os.path.join(HERE, "TextureBlocks.inc"), "w") as table:
        table.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
