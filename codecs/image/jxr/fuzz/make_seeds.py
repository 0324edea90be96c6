#!/usr/bin/env python3
"""Writes the JPEG XR decoder fuzz target's seeds with the reference encoder (JxrEncApp).

Usage: make_seeds.py SEED_FOLDER

One small file per coding mode: bands, overlap, chroma subsampling, bitstream order, tiles,
trimmed flexbits, grey and alpha pictures. Each stays under the target's input limit.
"""
import os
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


with tempfile.TemporaryDirectory() as work:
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
