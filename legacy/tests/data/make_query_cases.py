#!/usr/bin/env python3
"""Writes QueryCases.inc: URL-encoded texts and the name, value pairs Python's
urllib.parse.parse_qsl reads from them (blank values kept, pieces split at "&" only, UTF-8). A name
given twice keeps its last value, as variables set in order do, so each row lists the variables
in the order first set, with their last values. Each row: the text, then "name=value" lines.
A piece with an empty name, which Python keeps and the legacy engine skips (a variable has a
name), is checked by hand in the test.
Run: python3 make_query_cases.py > QueryCases.inc
"""
import json
from urllib.parse import parse_qsl

TEXTS = [
    'a=1&b=two', 'name=x+y%20z', 'empty=&flag', '&&a=1&&', 'k=v=w', '%41%42=%c3%a9t%C3%A9',
    'bad=%zz%4', 'dup=1&dup=2', 'plus+name=a+b', 'x=%26%3D&y=%2B',
]


def cpp(text):
    return json.dumps(text, ensure_ascii=False)


print('// Written by make_query_cases.py; do not edit.')
for text in TEXTS:
    variables = {}
    for name, value in parse_qsl(text, keep_blank_values=True, separator='&'):
        variables[name] = value
    pairs = ' '.join(cpp(name + '=' + value) + ',' for name, value in variables.items())
    print('{ %s, { %s } },' % (cpp(text), pairs))
