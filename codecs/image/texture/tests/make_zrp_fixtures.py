#!/usr/bin/env python3
"""Writes ZRP texture fixtures for the texture container tests.

Usage: make_zrp_fixtures.py OUTPUT_FOLDER

Each fixture is a small file built from the container's published layout; manifest.txt lists
one case a line: file, target, player content version, default version, 1 when the parse must
succeed and 0 when it must be refused.
"""
import lzma
import os
import struct
import sys

out = sys.argv[1]
cases = []


def length_field(n, version):
    return struct.pack('>I', n)[1:] if version == 0 else struct.pack('>I', n)


def section(data, version):
    return length_field(len(data), version) + data


def zrp(format_byte, log2w, log2h, mips, payload, version=0, long_header=False):
    body = bytes([format_byte, log2w, log2h, mips]) + payload
    if long_header:
        # The reader counts a long header as 12 bytes even when its length field has 3: a
        # version-0 long header needs one byte more after the body.
        tail = b'\x00' if version == 0 else b''
        return b'ZRP' + b'\x00\x00\x00\xff' + bytes([version]) + length_field(len(body), version) + body + tail
    return b'ZRP' + length_field(len(body), version) + body


def lzma_plane(data):
    """An LZMA plane section: 5 bytes of properties, then the raw stream."""
    packed = lzma.compress(data, format=lzma.FORMAT_ALONE)
    return packed[:5] + packed[13:]


def write(name, data, target=0, content=50, default=0, ok=1):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
    cases.append((name, target, content, default, ok))


def dxt_blocks(n):
    # Block i: colour 0 red, colour 1 blue, indices cycling with i.
    return b''.join(struct.pack('<HHI', 0xF800, 0x001F, 0x1B1B1B1B * (i % 3)) for i in range(n))


def etc1_blocks(n):
    return b''.join(bytes([0x84, 0x48, 0x21, (i % 8) << 5, 0, 0, 0xFF, 0xFF]) for i in range(n))


def pvrtc_blocks(n):
    return b''.join(struct.pack('<IHH', 0xFFFFFFFF, 0x8000, 0xFFFF) for i in range(n))


def etc2_blocks(n):
    return b''.join(bytes([(31 << 3) | 1, 0x00, 0x00, 0x02, 0, 0, 0, 0]) for i in range(n))


# Raw block families (format 3): an 8 x 8 texture with two levels.
def raw_format3(version, long_header):
    payload = b''
    for level in (8, 4):
        blocks = max(level // 4, 1) ** 2
        payload += section(dxt_blocks(blocks), version)
        payload += section(pvrtc_blocks(4), version)
        payload += section(etc1_blocks(blocks), version)
        if version >= 3:
            payload += section(etc2_blocks(blocks), version)
    return zrp(3, 3, 3, 2, payload, version, long_header)


for target in range(8):
    write('raw3_v0_t%d.zrp' % target, raw_format3(0, False), target=target, ok=0 if target == 3 else 1)
for target in range(8):
    write('raw3_v3_t%d.zrp' % target, raw_format3(3, True), target=target)

# Raw 5:6:5 pixels (format 9), 4 x 2, one level.
write('raw9.zrp', zrp(9, 2, 1, 1, section(bytes(range(16)), 0)))
# A raw section of the wrong size fails.
write('raw9_short.zrp', zrp(9, 2, 1, 1, section(bytes(range(15)), 0)), ok=0)
# Format 3, target 0: a DXT1 section whose length is not blocks * 8.
write('raw3_bad_dxt.zrp', zrp(3, 2, 2, 1, section(dxt_blocks(1)[:7], 0) + section(b'', 0) + section(b'', 0)), ok=0)

# Coded block family with LZMA planes and no endpoint images (format 2, 8 x 8, one level).
index_plane = bytes(range(16))            # 4 blocks x 4 bytes
etc_control = bytes([0x02, 0x00, 0x02, 0x00])
coded = (section(lzma_plane(index_plane), 0) + section(b'', 0)                       # DXT
         + section(lzma_plane(bytes([7, 0, 0, 0])), 0) + section(lzma_plane(bytes(16)), 0) + section(b'', 0)  # PVRTC
         + section(lzma_plane(etc_control), 0) + section(lzma_plane(index_plane[::-1]), 0) + section(b'', 0))  # ETC1
for target in (0, 1, 2, 4):
    write('coded2_t%d.zrp' % target, zrp(2, 3, 3, 1, coded), target=target)
# An LZMA plane section of 4 bytes fails; so does a stream cut before the plane is full.
write('coded2_short_plane.zrp', zrp(2, 3, 3, 1, section(b'\x5d\x00\x00\x01', 0) + section(b'', 0)), ok=0)
cut = lzma_plane(bytes(range(200, 216)))
write('coded2_cut_plane.zrp', zrp(2, 3, 3, 1, section(cut[:8], 0) + section(b'', 0)), ok=0)

# Header variants.
write('six_bytes.zrp', b'ZRP\x00\x00\x05', ok=0)
write('not_zrp.zrp', b'XRP' + raw_format3(0, False)[3:], ok=0)
write('long_v0_content29.zrp', raw_format3(0, True), content=29, ok=0)
write('long_v0_content30.zrp', raw_format3(0, True), content=30)
write('long_v3_content45.zrp', raw_format3(3, True), content=45, ok=0)
write('long_v3_content46.zrp', raw_format3(3, True), content=46)
write('short_huge_length.zrp', b'ZRP\xff\xff\xff' + bytes([3, 3, 3, 1]) + bytes(40), ok=0)
write('format12_v2.zrp', zrp(12, 3, 3, 1, b'', 2, True), ok=0)
write('format12_v3.zrp', zrp(12, 3, 3, 1, b'', 3, True))
write('log2_13.zrp', zrp(0, 13, 0, 1, b''), ok=0)
write('mips_14.zrp', zrp(0, 12, 0, 14, b''), ok=0)
write('mips_0.zrp', zrp(0, 2, 2, 0, b''), ok=0)
write('mips_13.zrp', zrp(0, 12, 0, 13, b''))
write('block_single_2048.zrp', zrp(2, 11, 0, 1, b''), ok=0)
write('block_two_2048.zrp', zrp(2, 11, 0, 2, b''))
write('alpha_blocks.zrp', zrp(5, 2, 2, 1, b''))
write('cube.zrp', zrp(0x80 | 3, 3, 3, 2, b''))

# Contact sheets: a 256 x 256 format-3 file with its nine levels, and a small cube map.
def raw_levels(size, levels, faces=1):
    payload = b''
    for face in range(faces):
        for level in range(levels):
            side = max(size >> level, 1)
            blocks = max(side // 4, 1) ** 2
            pvrtc = (max(side, 8) // 4) ** 2
            payload += section(dxt_blocks(blocks), 0) + section(pvrtc_blocks(pvrtc), 0) + section(etc1_blocks(blocks), 0)
    return payload


write('sheet3.zrp', zrp(3, 8, 8, 9, raw_levels(256, 9)), target=4)
write('cube3.zrp', zrp(0x83, 3, 3, 2, raw_levels(8, 2, 6)), target=4)

with open(os.path.join(out, 'manifest.txt'), 'w') as f:
    for case in cases:
        f.write('%s %d %d %d %d\n' % case)
