#!/usr/bin/env python3
"""The reference of the legacy Array benchmark: the same list operation in Python.

Usage: list_ops.py <push|splice|join|concat> <elements> <rounds>. Prints the nanoseconds per round.
push appends the elements one at a time to a new list; splice removes 100 elements from the middle and
inserts 100 there again; join makes the text of the numbers separated by commas; concat joins two halves
into a new list. One untimed round comes first.
"""
import sys
import time

operation, count, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
numbers = list(range(count))
half = count // 2
items = list(range(100))


def push():
    result = []
    for i in range(count):
        result.append(i)
    return result


def splice():
    del numbers[half:half + 100]
    numbers[half:half] = items
    return numbers


def join():
    return ','.join(map(str, numbers))


def concat():
    return numbers[:half] + numbers[half:]


work = {'push': push, 'splice': splice, 'join': join, 'concat': concat}[operation]
if operation == 'concat':
    first, second = numbers[:half], numbers[half:]
    work = lambda: first + second
work()  # untimed, as the other side's first round
start = time.perf_counter_ns()
for _ in range(rounds):
    work()
print('%.3f' % ((time.perf_counter_ns() - start) / rounds))
