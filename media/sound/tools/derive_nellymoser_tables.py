#!/usr/bin/python3
"""Measures the Nellymoser codec's level and dequantisation tables from ffmpeg's decoder and
prints them as the C++ arrays of media/sound/NellymoserTables.inc.

    derive_nellymoser_tables.py > media/sound/NellymoserTables.inc
    derive_nellymoser_tables.py --allocations > media/sound/tests/NellymoserAllocations.inc

The second form prints, for a set of packet headers, the bits ffmpeg's decoder gives each bin
(found by flipping single bits), for the test of the allocation both sides share.

ffmpeg decodes packets written here into a stream file and answers 32-bit floats. The synthesis
of one 128-bin block is a windowed inverse MDCT whose 256 outputs lie within one packet; its
basis vectors are orthogonal to the halves of the neighbouring blocks that overlap it, so a
projection of a packet's output recovers every coefficient of its first block exactly. A bin
given no bits carries sqrt(1/2) times its band's gain 2^((level - 36864) / 2048) (the 36864
is ffmpeg's output scale, measured with the first initial level, 3134); a bin with n bits
carries its table value times that gain.
  - initial levels: band 0 made silent against a loud band 1, one packet per index;
  - deltas: chains of quiet bands (all noise) under four loud ones, differences of neighbours;
  - dequantisation: bins of each width found by flipping single bits, every index written.
"""
import os
import random
import subprocess
import sys
import tempfile

import numpy as np

EDGES = [0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 21, 24, 28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124]
SCALE = -36864
n = np.arange(256)
k = np.arange(128)
WINDOW = np.sin(np.pi * (n + 0.5) / 256)
BASIS = WINDOW[:, None] * np.cos(np.pi / 128 * (n[:, None] + 64.5) * (k[None, :] + 0.5))
NORM = np.sum(BASIS ** 2, axis=0)


def stream_file(packets):
    # The stream file's signature (ffmpeg recognises the file by it), version 1, audio only.
    out = bytearray(bytes.fromhex('464c56') + b'\x01\x04' + (9).to_bytes(4, 'big') + (0).to_bytes(4, 'big'))
    for i, p in enumerate(packets):
        data = bytes([0x6A]) + p
        ts = i * 12
        tag = bytes([8]) + len(data).to_bytes(3, 'big') + (ts & 0xFFFFFF).to_bytes(3, 'big') + bytes([ts >> 24]) + b'\0\0\0' + data
        out += tag + len(tag).to_bytes(4, 'big')
    return bytes(out)


def decode_each(packets):
    with tempfile.NamedTemporaryFile(suffix='.stream', delete=False) as f:
        f.write(stream_file(packets))
        name = f.name
    try:
        r = subprocess.run(['ffmpeg', '-v', 'error', '-i', name, '-f', 'f32le', '-'], capture_output=True, check=True)
    finally:
        os.unlink(name)
    out = np.frombuffer(r.stdout, dtype='<f4').astype(np.float64)
    assert len(out) == 256 * len(packets)
    return out.reshape(len(packets), 256)


def coefficients_each(packets):
    return (decode_each(packets) @ BASIS) / NORM


def bits_of(p):
    return [(p[i >> 3] >> (i & 7)) & 1 for i in range(512)]


def from_bits(bits):
    out = bytearray(64)
    for i, v in enumerate(bits):
        if v:
            out[i >> 3] |= 1 << (i & 7)
    return bytes(out)


def set_field(p, start, width, value):
    bits = bits_of(p)
    for i in range(width):
        bits[start + i] = (value >> i) & 1
    return from_bits(bits)


def set_header(p, init, deltas):
    p = set_field(p, 0, 6, init)
    for i, d in enumerate(deltas):
        p = set_field(p, 6 + 5 * i, 5, d)
    return p


def header(p):
    bits = bits_of(p)
    field = lambda s, w: sum(bits[s + i] << i for i in range(w))
    return field(0, 6), [field(6 + 5 * i, 5) for i in range(22)]


def band_of(b):
    return next(i for i in range(23) if EDGES[i] <= b < EDGES[i + 1])


def noise_level(c, band):
    """level + SCALE of a band whose bins all carry noise (equal magnitudes), else None"""
    v = np.abs(c[EDGES[band]:EDGES[band + 1]])
    if v.max() - v.min() > 1e-4 * v.max():
        return None
    return 2048 * np.log2(v.mean() / np.sqrt(0.5))


def random_packet(seed):
    r = random.Random(seed)
    return bytes(r.getrandbits(8) for _ in range(64))


def initial_levels():
    p = random_packet(7)
    c = coefficients_each([set_header(p, i, [31] + [17] * 21) for i in range(64)])
    return [int(round(noise_level(c[i], 0) - SCALE)) for i in range(64)]


def deltas():
    """The 32 deltas: level differences of noise-filled bands, neighbours first; a delta that
    lifts the next band out of the noise is read across two bands."""
    seq = []
    for j in range(16):
        seq += [j, 31 - j]
    configs = []
    for shift in range(0, 32, 6):
        s = seq[shift:] + seq[:shift]
        configs.append(s[:18] + [31, 17, 17, 17])
        configs.append(s[18:] + s[:4] + [31, 17, 17, 17])
    for j in range(32):
        configs.append([16, j, 31 - j] * 6 + [31, 17, 17, 17])
    c = coefficients_each([set_header(random_packet(7), 40, d) for d in configs])
    measured = []
    for ci, d in enumerate(configs):
        levels = [noise_level(c[ci], b) for b in range(23)]
        noisy = [b for b in range(23) if levels[b] is not None]
        for a in noisy:
            for b in noisy:
                step = levels[b] - levels[a]
                # Chains that meet the decoder's limits read a fraction off; they are left out.
                if a < b and abs(step - round(step)) < 0.1:
                    measured.append((d[a:b], int(round(step))))
    # Both ends are known: -11725 and 12975.
    known = {0: -11725, 31: 12975}
    while len(known) < 32:
        votes = {}
        for path, step in measured:
            unknown = [j for j in path if j not in known]
            if len(set(unknown)) == 1:
                value = (step - sum(known[j] for j in path if j in known)) / len(unknown)
                if value == int(value):
                    votes.setdefault(unknown[0], []).append(int(value))
        assert votes, sorted(known)
        for j, values in votes.items():
            known[j] = max(set(values), key=values.count)
    return [known[j] for j in range(32)]


def allocation(p):
    """bin -> (first bit, width) of block A, found by flipping each coefficient bit"""
    base = decode_each([p] * 198)
    flipped = []
    for i in range(116, 314):
        q = bytearray(p)
        q[i >> 3] ^= 1 << (i & 7)
        flipped.append(bytes(q))
    outs = decode_each(flipped)
    alloc = {}
    for row, i in enumerate(range(116, 314)):
        d = outs[row] - base[row]
        if np.linalg.norm(d) < 1e-9:
            continue
        b = int(np.argmax(np.abs((d @ BASIS) / NORM)))
        start, width = alloc.get(b, (i, 0))
        alloc[b] = (start, width + 1)
    return alloc


def dequantisation(init, delta):
    rows = {w: [] for w in range(1, 7)}
    r = random.Random(5)
    found = 0
    while found < 16:
        # Moderate levels only: no band near the limits of the decoder's arithmetic.
        i0, d = r.randrange(10, 60), [r.randrange(2, 30) for _ in range(22)]
        levels = [init[i0]]
        for x in d:
            levels.append(levels[-1] + delta[x])
        if min(levels) < 2000 or max(levels) > 32000:
            continue
        found += 1
        p = set_header(random_packet(found), i0, d)
        alloc = allocation(p)
        per_width = {}
        for b, (start, width) in sorted(alloc.items()):
            per_width.setdefault(width, []).append((b, start))
        for width, bins in per_width.items():
            for b, start in bins[:3]:
                c = coefficients_each([set_field(p, start, width, v) for v in range(1 << width)])
                gain = 2 ** ((levels[band_of(b)] + SCALE) / 2048)
                rows[width].append(c[:, b] / gain)
    table = [0.0]
    for w in range(1, 7):
        assert rows[w], w
        table += list(np.median(np.array(rows[w]), axis=0))
    return table


def allocation_headers():
    r = random.Random(11)
    # No profile falls far below zero: where the scaled levels wrap round 16 bits the search for
    # the offset is left to each decoder.
    headers = [(0, [17] * 22), (63, [0] + [31] * 21), (32, [16, 18] * 11)]
    while len(headers) < 16:
        headers.append((r.randrange(64), [r.randrange(32) for _ in range(22)]))
    return headers


def print_allocations():
    print('// Made by media/sound/tools/derive_nellymoser_tables.py --allocations from ffmpeg\'s decoder.')
    print('// Initial level index, the 22 delta indices, the bits of the 124 bins.')
    for init, d in allocation_headers():
        alloc = allocation(set_header(random_packet(init), init, d))
        bits = ''.join(str(alloc.get(b, (0, 0))[1]) for b in range(124))
        print('{ %d, { %s }, "%s" },' % (init, ', '.join(map(str, d)), bits))


def main():
    if sys.argv[1:] == ['--allocations']:
        return print_allocations()
    init = initial_levels()
    delta = deltas()
    table = dequantisation(init, delta)
    print('// Made by media/sound/tools/derive_nellymoser_tables.py from ffmpeg\'s decoder.')
    print('constexpr int16_t kInitialLevels[64] = {')
    for i in range(0, 64, 16):
        print('    ' + ', '.join(str(v) for v in init[i:i + 16]) + ',')
    print('};')
    print('constexpr int16_t kLevelDeltas[32] = {')
    for i in range(0, 32, 16):
        print('    ' + ', '.join(str(v) for v in delta[i:i + 16]) + ',')
    print('};')
    print('constexpr float kDequantisation[127] = {')
    for i in range(0, 127, 8):
        print('    ' + ', '.join('%.6ff' % v for v in table[i:i + 8]) + ',')
    print('};')


if __name__ == '__main__':
    sys.exit(main())
