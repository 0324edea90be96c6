#!/usr/bin/env python3
"""Writes GroupSpecifierTable.inc: group specifier texts with what a member makes of them.

The texts are built here as a script would build them (options: VLU length, VLU type, value; the
authorizations after an empty option), and the expected group IDs and rights come from hashlib:
the group ID is SHA-256 of the text up to the separator ("G:" and the hex before "00"), hashed
again for version 2; a password option holds a salt and SHA-256(salt + password), and the
authorization is the password.
Run from this folder: python3 make_group_specifier_table.py > GroupSpecifierTable.inc
"""
import hashlib


def vlu(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def option(kind, value=b""):
    body = vlu(kind) + value
    return vlu(len(body)) + body


def password(kind, salt, secret):
    return option(kind, salt + hashlib.sha256(salt + secret).digest())


def text(defining, authorizations=b"", upper=False):
    hex_text = defining.hex() + ("00" + authorizations.hex() if authorizations is not None else "")
    return "G:" + (hex_text.upper() if upper else hex_text)


SALT = bytes(range(1, 9))
PUBLISH = b"publisher secret"
POST = b"poster secret"
MULTICAST = option(1)
POSTING = option(3)
ROUTING = option(0)
REPLICATION = option(2)
PUBLISH_PASSWORD = password(5, SALT, PUBLISH)
POST_PASSWORD = password(7, SALT, POST)

# (name, defining options, authorizations after the separator or None for no separator, upper)
CASES = [
    ("routing only", ROUTING, b"", False),
    ("every capability", ROUTING + MULTICAST + REPLICATION + POSTING, b"", False),
    ("no separator", MULTICAST + POSTING, None, False),
    ("lower-case hex", option(0x0E, bytes([0xAB, 0xCD])) + POSTING, b"", False),
    ("upper-case hex", option(0x0E, bytes([0xAB, 0xCD])) + POSTING, b"", True),
    ("publish password, right proof", MULTICAST + PUBLISH_PASSWORD, option(0x15, PUBLISH), False),
    ("publish password, wrong proof", MULTICAST + PUBLISH_PASSWORD, option(0x15, b"guess"), False),
    ("publish password, no proof", MULTICAST + PUBLISH_PASSWORD, b"", False),
    ("posting password, right proof", POSTING + POST_PASSWORD, option(0x17, POST), False),
    ("both passwords, both proofs", MULTICAST + POSTING + PUBLISH_PASSWORD + POST_PASSWORD,
     option(0x15, PUBLISH) + option(0x17, POST), False),
    ("posting enabled after the separator is ignored", MULTICAST, POSTING, False),
    ("version 2", POSTING + option(0x7F, vlu(2)), b"", False),
    ("version 1 written out", POSTING + option(0x7F, vlu(1)), b"", False),
    ("make unique", POSTING + option(0x0E, bytes(range(16))), b"", False),
    ("unknown option types", option(0x40, b"xyz") + POSTING, option(0x41), False),
]


def group_id(text_value, version):
    digest = hashlib.sha256(text_value.encode()).digest()
    return hashlib.sha256(digest).digest() if version >= 2 else digest


def main():
    print("// Written by make_group_specifier_table.py; do not edit.")
    print("// name, text, hashed prefix length, group ID, may publish, may post")
    for name, defining, authorizations, upper in CASES:
        value = text(defining, authorizations, upper)
        prefix = 2 + 2 * len(defining) if authorizations is not None else len(value)
        version = 2 if option(0x7F, vlu(2)) in defining else 1
        publish = option(1) in defining and (
            PUBLISH_PASSWORD not in defining or (authorizations and option(0x15, PUBLISH) in authorizations))
        post = option(3) in defining and (
            POST_PASSWORD not in defining or (authorizations and option(0x17, POST) in authorizations))
        print('{ "%s", "%s", %d, "%s", %s, %s },' % (name, value, prefix, group_id(value[:prefix], version).hex(),
                                                     "true" if publish else "false", "true" if post else "false"))


if __name__ == "__main__":
    main()
