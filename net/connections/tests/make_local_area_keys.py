#!/usr/bin/env python3
"""Prints the per-user area keys of a few user ids as C++ table rows, for
LocalConnectionAreaTest.cpp: the key is computed here in Python's unbounded
integers, masked to 32 bits after every step."""

M = 0xFFFFFFFF


def per_user_key(uid):
    h = ~(uid * 32767) & M
    h ^= h >> 10
    h = (h * 9) & M
    h ^= h >> 6
    h = (h * 16389) & M
    h ^= h >> 16
    return h or 1


for uid in (0, 1, 1000, 65534, 0x7FFFFFFF, 0xFFFFFFFF):
    print("    { %uu, %uu }," % (uid, per_user_key(uid)))
