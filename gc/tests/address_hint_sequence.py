#!/usr/bin/env python3
# Prints the first hints of the reservation address generator for a fixed seed,
# for SystemAllocTest.cpp: Bob Jenkins's small generator, 32-bit words, rotations 27 and 17.
M = 0xFFFFFFFF

def rot(x, k):
    return ((x << k) | (x >> (32 - k))) & M

def generator(seed):
    a, b, c, d = 0xF1EA5EED, seed, seed, seed
    def step():
        nonlocal a, b, c, d
        e = (a - rot(b, 27)) & M
        a = b ^ rot(c, 17)
        b = (c + d) & M
        c = (d + e) & M
        d = (e + a) & M
        return d
    for _ in range(20):
        step()
    return step

step = generator(0x12345678)
print(", ".join("0x%x" % ((step() & ~0xFFF) | 0x1000000000) for _ in range(6)))
