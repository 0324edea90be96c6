#!/usr/bin/env python3
"""Writes ArrayLayoutCases.inc: the variable table of a legacy Array after splice, shift, unshift, push
and pop, as the element walk of the object model leaves it.

The legacy rules differ from ECMAScript here, so the expectations come from a model of the walk, not
from Node.js: an element that moves is deleted at its new index and stored again, which appends a new
plain entry (no attributes) at the end of the table; a hole that moves becomes an undefined element; an
element that cannot be deleted keeps its entry and attributes and takes the value in place; lowering the
length deletes the indexes above it. The moves stop at the last element present below the length: the
holes past it stay holes, and the indexes the moves leave behind below the new length are deleted. Node.js agrees on the element values and lengths of the rows without
attributes (checked by the Node.js table of the same test file).

Each row: the array (elements "|"-separated, "h" a hole; after ";" ","-separated extras: "name=value"
stores a variable ("length=n:3" sets the length), "!name" hides it from enumeration, "~name" makes it undeletable), the method id, the
arguments, the result, the elements after, the length after, and the table order after: every live
variable other than length and the class's own, in table order, "!" before a hidden one and "~" before
an undeletable one.
Values: "n:1" a number, "s:x" a string, "u" undefined, "A:v;v" an array.
Run: python3 make_array_layout_cases.py > ArrayLayoutCases.inc
"""
import math
import re

DONT_ENUM, DONT_DELETE, READ_ONLY = 1, 2, 4
IDS = {'push': 1, 'pop': 2, 'shift': 4, 'unshift': 5, 'splice': 8}
CLASS_NAMES = {'length', '__proto__', '__constructor__', 'constructor'}


def cached_integer(name):
    # Names whose text is a decimal integer carry it: "07" carries 7 as "7" does.
    return int(name) if re.fullmatch(r'[+-]?[0-9]+', name) else None


class Table:
    def __init__(self):
        self.entries = []  # [name, value, flags] in table order
        self.entries.append(['length', 0, DONT_ENUM | DONT_DELETE])

    def find(self, name):
        for entry in self.entries:
            if entry[0] == name:
                return entry
        return None

    def length(self):
        return self.find('length')[1]

    def set_length(self, n):
        entry = self.find('length')
        old = entry[1]
        if old == n:
            return
        for i in range(max(n, 0), old):
            self.delete(str(i))
        entry[1] = n

    def store(self, name, value, flags=0):
        if name == 'length':
            self.set_length(to_integer(value))
            return
        integer = cached_integer(name)
        if integer is not None and integer >= self.length():
            self.set_length(integer + 1)
        entry = self.find(name)
        if entry:
            if not entry[2] & READ_ONLY:
                entry[1] = value
            return
        self.entries.append([name, value, flags])

    def delete(self, name):
        entry = self.find(name)
        if not entry or entry[2] & DONT_DELETE:
            return False
        self.entries.remove(entry)
        return True

    def element(self, i):
        entry = self.find(str(i))
        return entry[1] if entry else 'u'

    def present(self):
        # One past the last index variable below the length.
        end = 0
        for name, _, _ in self.entries:
            integer = cached_integer(name)
            if integer is not None and end <= integer < self.length():
                end = integer + 1
        return end

    def move(self, start, count, inserted):
        # The elements after [start, start + count) move by the difference, the far end first when they
        # move up; then the indexes left behind below the new length are deleted.
        delta = inserted - count
        if delta == 0:
            return
        source_begin = start + count
        source_end = max(self.present(), source_begin)
        if delta < 0:
            for j in range(source_begin, source_end):
                self.move_element(j, j + delta)
        else:
            for j in range(source_end - 1, source_begin - 1, -1):
                self.move_element(j, j + delta)
        for i in range(max(source_end + delta, start + inserted), min(source_end, self.length() + delta)):
            self.delete(str(i))

    def set_element(self, i, value):
        self.delete(str(i))
        self.store(str(i), value)

    def move_element(self, source, target):
        value = self.element(source)
        self.delete(str(target))
        self.store(str(target), value)

    def shift_elements(self, n):
        length = self.length()
        if n == 0 or length <= 0:
            return
        if n > 0:
            self.move(0, 0, n)
            for i in range(n):
                self.set_element(i, 'u')
            self.set_length(length + n)
            return
        count = min(-n, length)
        self.move(0, count, 0)
        self.set_length(length - count)


def to_integer(value):
    number = float(value[2:]) if value.startswith('n:') else math.nan
    return 0 if math.isnan(number) else int(number)


def range_bound(value, length):
    bound = to_integer(value)
    return max(bound + length, 0) if bound < 0 else min(bound, length)


def splice(table, args):
    if not args or args[0] == 'u':
        return 'u'
    length = max(table.length(), 0)
    start = range_bound(args[0], length)
    count = length - start
    if len(args) >= 2:
        if args[1] == 'u' or to_integer(args[1]) < 0:
            return 'u'
        count = min(to_integer(args[1]), count)
    removed = [table.element(i) for i in range(start, start + count)]
    items = args[2:]
    delta = len(items) - count
    table.move(start, count, len(items))
    for i, item in enumerate(items):
        table.set_element(start + i, item)
    table.set_length(length + delta)
    return 'A:' + ';'.join(removed)


def call(table, method, args):
    if method == 'splice':
        return splice(table, args)
    if method == 'shift':
        if table.length() <= 0:
            return 'u'
        first = table.element(0)
        table.shift_elements(-1)
        return first
    if method == 'unshift':
        table.shift_elements(len(args))
        for i, item in enumerate(args):
            table.set_element(i, item)
        return 'n:%d' % table.length()
    if method == 'push':
        for item in args:
            table.store(str(table.length()), item)
        return 'n:%d' % table.length()
    if method == 'pop':
        length = table.length()
        if length <= 0:
            return 'u'
        last = table.element(length - 1)
        table.delete(str(length - 1))
        table.set_length(length - 1)
        return last
    raise ValueError(method)


def build(setup):
    elements, _, extras = setup.partition(';')
    table = Table()
    for value in filter(None, elements.split('|')):
        index = str(table.length())
        table.store(index, 'u' if value == 'h' else value)
        if value == 'h':
            table.delete(index)
    for extra in filter(None, extras.split(',')):
        if extra[0] == '!':
            table.find(extra[1:])[2] |= DONT_ENUM
        elif extra[0] == '~':
            table.find(extra[1:])[2] |= DONT_DELETE
        else:
            name, _, value = extra.partition('=')
            table.store(name, value)
    return table


def order(table):
    names = []
    for name, _, flags in table.entries:
        if name in CLASS_NAMES:
            continue
        names.append(('!' if flags & DONT_ENUM else '') + ('~' if flags & DONT_DELETE else '') + name)
    return '|'.join(names)


SETUPS = [
    'n:1|n:2|n:3|n:4|n:5',
    'n:1|h|n:3|h|n:5',
    'n:1|n:2|n:3;foo=s:x',
    'n:1|n:2|n:3|n:4;!1,!3',
    's:a|s:b|s:c|s:d;~1',
    'n:0|n:1|n:2|n:3|n:4|n:5|n:6|n:7|n:8|n:9|n:10|n:11;bar=n:7,!bar',
    '',
    'h|h|n:2',
    'n:1|n:2|n:3;07=s:o',
    's:a|s:b|s:c|s:d;~3,length=n:3',
    'n:1|n:2|n:3;length=n:6',
]
CALLS = [
    ('splice', ['n:1', 'n:2']),
    ('splice', ['n:1', 'n:0', 's:x', 's:y']),
    ('splice', ['n:0', 'n:1']),
    ('splice', ['n:-2', 'n:1', 's:z']),
    ('splice', ['n:2']),
    ('splice', ['n:1', 'n:2', 's:p']),
    ('splice', ['n:1', 'n:1', 's:q']),
    ('splice', ['n:3', 'n:1', 's:a', 's:b', 's:c']),
    ('splice', ['n:0', 'n:0']),
    ('splice', ['n:9', 'n:0', 's:e']),
    ('splice', ['n:1', 'n:-1', 's:x']),
    ('shift', []),
    ('unshift', ['s:p', 's:q']),
    ('unshift', []),
    ('push', ['s:z']),
    ('pop', []),
]


def main():
    print('// Generated by make_array_layout_cases.py; do not edit.')
    for setup in SETUPS:
        for method, args in CALLS:
            table = build(setup)
            result = call(table, method, args)
            length = table.length()
            after = '|'.join(table.element(i) for i in range(length))
            row = [setup, IDS[method], '|'.join(args), result, after, length, order(table)]
            print('{ %s },' % ', '.join(str(f) if isinstance(f, int) else '"%s"' % f for f in row))


main()
