#!/usr/bin/env python3
"""The reference of the legacy variable benchmark: stores and reads of a dict by name.

Usage: dict_ops.py <names> <rounds>. Each round stores every name, then reads every name.
Prints the nanoseconds per operation (a store or a read).
"""
import sys
import time

count, rounds = int(sys.argv[1]), int(sys.argv[2])
names = ['v%d' % i for i in range(count)]
table = {}
start = time.perf_counter_ns()
total = 0
for r in range(rounds):
    for name in names:
        table[name] = r
    for name in names:
        total += table[name]
elapsed = time.perf_counter_ns() - start
print('%.3f %d' % (elapsed / (2 * count * rounds), total))
