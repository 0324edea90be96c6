#!/usr/bin/env python3
"""Writes the XML tokenizer fuzzer's seeds: a flag byte (content version and options) then markup."""
import os

SEEDS = {
    'html': (0x00, '<p align="left">Hi &amp; bye</p>'),
    'xml': (0x10, '<?xml version="1.0"?><!DOCTYPE r><r a="&#x263A;"><![CDATA[x]]><!-- c --></r>'),
    'legacy': (0x21, "<a b='\n'>  x  &#65;</a>"),
    'attribute_break': (0x01, '<r a="&#xA;">x</r>'),
    'attribute_name_break': (0x00, '<r a&#xA;b="1">x</r>'),
}
# UTF-16 little-endian markup for the 16-bit form (flag 64).
WIDE = {
    'wide': (0x40, '<font face="&#x263A;&amp;">\u263a text</font>'),
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'seeds')
os.makedirs(folder, exist_ok=True)
for name, (flags, markup) in SEEDS.items():
    with open(os.path.join(folder, name), 'wb') as seed:
        seed.write(bytes([flags]) + markup.encode('utf-8'))
for name, (flags, markup) in WIDE.items():
    with open(os.path.join(folder, name), 'wb') as seed:
        seed.write(bytes([flags]) + markup.encode('utf-16-le'))
