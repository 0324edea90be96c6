#!/usr/bin/env python3
"""Writes the JPEG XR decoder fuzz target's seeds with the reference encoder (JxrEncApp).

Usage: make_seeds.py SEED_FOLDER

One small file per coding mode: bands, overlap, chroma subsampling, bitstream order, tiles,
trimmed flexbits, grey pictures, alpha planes (separate and interleaved) and the sample formats
beyond 8 bits (16-bit, fixed point, half and single floating point). Each stays under the
target's input limit.
"""
import os
import struct
import subprocess
import sys
import tempfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

MODES = {
    'dc_only': '-s 3 -l 0 -q 4',
    'lowpass': '-s 2 -l 0 -q 6',
    'no_flexbits': '-s 1 -l 1 -q 6',
    'lossless': '-l 0 -q 1',
    'overlap1_444': '-l 1 -d 3 -q 10',
    'overlap2_420': '-l 2 -d 1 -q 10',
    'overlap2_422': '-l 2 -d 2 -q 10',
    'spatial_tiles': '-l 1 -d 3 -q 8 -f -U 2 2',
    'frequency_tiles': '-l 2 -d 3 -q 8 -U 2 2',
    'trimmed': '-l 1 -d 3 -q 3 -F 4',
    'coarse': '-l 2 -d 1 -q 120',
}


def picture(width, height, channels):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(channels):
                pixels.append((x * (5 + 3 * c) + y * (7 - 2 * c) + 60 * c + (x * y) % 7) % 256)
    return bytes(pixels)


def tiff(path, width, height, bits, sample_format, data):
    """A little-endian, uncompressed, one-strip RGB TIFF file."""
    entries = 11
    extra = 8 + 2 + entries * 12 + 4
    formats, pixels = extra + 6, extra + 12
    out = bytearray(b'II*\x00' + struct.pack('<I', 8) + struct.pack('<H', entries))
    for tag, kind, count, value in ((256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, extra), (259, 3, 1, 1),
                                    (262, 3, 1, 2), (273, 4, 1, pixels), (277, 3, 1, 3), (278, 4, 1, height),
                                    (279, 4, 1, len(data)), (284, 3, 1, 1), (339, 3, 3, formats)):
        out += struct.pack('<HHII', tag, kind, count, value)
    out += struct.pack('<I', 0) + struct.pack('<3H', bits, bits, bits) + struct.pack('<3H', *([sample_format] * 3))
    with open(path, 'wb') as f:
        f.write(out + data)


def bgra_bitmap(path, width, height):
    """A 32-bit bitmap file with an alpha ramp (rows bottom-up)."""
    size = width * height * 4
    header = b'BM' + struct.pack('<IHHI', 54 + size, 0, 0, 54)
    header += struct.pack('<IiiHHIIiiII', 40, width, height, 1, 32, 0, size, 2835, 2835, 0, 0)
    body = bytes(v for i in range(width * height) for v in (50 + i % 40, 100, 200 - i % 24, (i % width) * 6))
    with open(path, 'wb') as f:
        f.write(header + body)


# Formats beyond 8 bits: (name, JxrEncApp format, bits, TIFF sample format, sample packing, options).
DEEP = (
    ('rgb48', '10', 16, 1, '<H', '-q 6 -l 1'),
    ('rgb48_fixed', '11', 16, 2, '<h', '-q 4 -l 2'),
    ('rgb48_half', '12', 16, 3, '<e', '-q 3 -l 1'),
    ('rgb128_float', '15', 32, 3, '<f', '-q 8 -l 2'),
)


def deep_sample(pack, x, y, c):
    if pack == '<H':
        return (x * 1500 + y * 900 + c * 7000) % 65536
    if pack == '<h':
        return (x * 700 - y * 900 + c * 3000) % 65536 - 32768
    return x * 0.05 - y * 0.03 + c * 0.4


with tempfile.TemporaryDirectory() as work:
    bitmap = os.path.join(work, 'bgra.bmp')
    bgra_bitmap(bitmap, 40, 24)
    for name, options in (('alpha_separate', '-a 2 -l 1 -q 4'), ('alpha_interleaved', '-a 3 -l 2 -q 6')):
        subprocess.run(['JxrEncApp', '-i', bitmap, '-o', os.path.join(out, 'bgra_%s.jxr' % name), '-c', '22']
                       + options.split(), check=True, stdout=subprocess.DEVNULL)
    for name, format_index, bits, sample_format, pack, options in DEEP:
        source = os.path.join(work, name + '.tif')
        data = b''.join(struct.pack(pack, deep_sample(pack, x, y, c)) for y in range(24) for x in range(40) for c in range(3))
        tiff(source, 40, 24, bits, sample_format, data)
        subprocess.run(['JxrEncApp', '-i', source, '-o', os.path.join(out, name + '.jxr'), '-c', format_index]
                       + options.split(), check=True, stdout=subprocess.DEVNULL)

    for channels, kind in ((3, 'rgb'), (1, 'grey')):
        source = os.path.join(work, kind + '.pnm')
        with open(source, 'wb') as f:
            f.write(b'%s\n40 24\n255\n' % (b'P6' if channels == 3 else b'P5'))
            f.write(picture(40, 24, channels))
        for name, options in MODES.items():
            if channels == 1 and '-d ' in options:
                continue
            target = os.path.join(out, '%s_%s.jxr' % (kind, name))
            subprocess.run(['JxrEncApp', '-i', source, '-o', target, '-c', '9' if channels == 3 else '2']
                           + options.split(), check=True, stdout=subprocess.DEVNULL)
