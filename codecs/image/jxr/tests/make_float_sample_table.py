#!/usr/bin/env python3
"""Prints the expected rows of JxrOutput.FloatSampleOfAnyMantissaLength: the BD32F packing of a
scaled sample computed with Python's unbounded integers, step by step as the decoder defines it
(mantissa, hidden bit, doubling while below 2^L, exponent, bits)."""

def pack(y, length, bias):
    if bias >= 128:
        return 0
    a = abs(y)
    e = a >> length
    mantissa = a % (1 << length)
    if e:
        mantissa += 1 << length
    exponent = (e if e else 1) - bias + 127
    while mantissa < (1 << length) and mantissa > 0 and exponent > 1:
        mantissa <<= 1
        exponent -= 1
    bits = 0x80000000 if y < 0 else 0
    if mantissa >= (1 << length):
        bits |= min(max(exponent, 0), 255) << 23
    fraction = mantissa % (1 << length)
    shifted = fraction << (23 - length) if length <= 23 else fraction >> (length - 23)
    return (bits | shifted) & 0xFFFFFFFF

for y in (0, 1, -1, 255, -40000, 0x12345678, -0x80000000):
    for length in (10, 23, 40, 64, 150, 219, 255):
        for bias in (0, 100, 127):
            print("    { %d, %d, %d, 0x%08Xu }," % (y, length, bias, pack(y, length, bias)))
