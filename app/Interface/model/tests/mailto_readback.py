#!/usr/bin/python3
"""Reads mail links back with Python's urllib, as a mail client splits them.

    mailto_readback.py LINKS_FILE

The file holds one link a line; prints, per link, its scheme, then the subject's and the body's
UTF-8 as hex (so that line breaks survive), separated by spaces.
"""
import sys
import urllib.parse

for line in open(sys.argv[1], encoding="utf-8").read().split("\n"):
    if not line:
        continue
    parts = urllib.parse.urlsplit(line)
    query = urllib.parse.parse_qs(parts.query, keep_blank_values=True, strict_parsing=True)
    subject = query.get("subject", [""])
    body = query.get("body", [""])
    if len(subject) != 1 or len(body) != 1 or set(query) - {"subject", "body"}:
        print(parts.scheme, "fields", sorted(query))
        continue
    print(parts.scheme, subject[0].encode().hex(), body[0].encode().hex())
