#!/usr/bin/env python3
"""Writes GroupSpecifierBuilderTable.inc: group specifier texts and IP multicast address options
as GroupSpecifier writes them.

Whole texts: "G:", the version option when above 1, the flag options, the password hashes (the
salt's bytes and hashlib's SHA-256 of salt and password, or of the password alone), the name,
"00", then the authorizations (the passwords' UTF-8 bytes).

The expected bytes of each accepted address come from socket.inet_pton (and ipaddress for the
family), packed as option 10: VLU(body length), VLU(10), the address, the big-endian port, and a
source's address bytes when one is given. Refused texts carry the error the script sees.
Run from this folder: python3 make_group_specifier_builder_table.py > GroupSpecifierBuilderTable.inc
"""
import hashlib
import ipaddress
import socket

from make_group_specifier_table import option, vlu


def address_bytes(text):
    family = socket.AF_INET6 if ipaddress.ip_address(text).version == 6 else socket.AF_INET
    return socket.inet_pton(family, text)


# (address text, port argument or None, source or None, (plain address, port, plain source) or an
# error name). The plain address is what inet_pton reads; None for the port argument is null.
CASES = [
    ("224.0.0.255:30000", None, None, ("224.0.0.255", 30000, None)),
    ("224.0.0.255", 30000, None, ("224.0.0.255", 30000, None)),
    ("[224.0.0.255]:30000", None, None, ("224.0.0.255", 30000, None)),
    ("group at 239.1.2.3:1935 please", None, None, ("239.1.2.3", 1935, None)),
    ("239.1.2.3:1935", None, "10.0.0.1", ("239.1.2.3", 1935, "10.0.0.1")),
    ("239.1.2.3", 65535, None, ("239.1.2.3", 65535, None)),
    ("239.1.2.3", 0, None, ("239.1.2.3", 0, None)),
    ("[ff0e::1]:30000", None, None, ("ff0e::1", 30000, None)),
    ("ff0e::1", 30000, None, ("ff0e::1", 30000, None)),
    ("[FF0E:0:0:0:0:0:0:ABCD]:8080", None, None, ("ff0e::abcd", 8080, None)),
    ("1:2:3:4:5:6:1.2.3.4", 80, None, ("1:2:3:4:5:6:1.2.3.4", 80, None)),
    ("[::ffff:224.1.2.3]:5000", None, None, ("::ffff:224.1.2.3", 5000, None)),
    ("[ff0e::1]:30000", None, "[fe80::2]", ("ff0e::1", 30000, "fe80::2")),
    ("[::]:1", None, None, ("::", 1, None)),
    ("[ff0e::0000000001]:30000", None, None, ("ff0e::1", 30000, None)),
    # Refused.
    ("300.1.1.1:80", None, None, "Range"),
    ("abc", None, None, "InvalidAddress"),
    ("1.2.3.4", None, None, "InvalidAddress"),
    ("", None, None, "InvalidAddress"),
    ("1.2.3.4:70000", None, None, "Range"),
    ("1.2.3.4:4294967376", None, None, "Range"),
    ("1.2.3.4", 65536, None, "Range"),
    ("1.2.3.4", -1, None, "Range"),
    ("1.2.3.4", 4294967376, None, "Range"),
    # An IPv6 refusal is never final: the text is read again as IPv4, which finds no quad.
    ("[ff0e::1]:70000", None, None, "InvalidAddress"),
    ("239.1.2.3:1935", None, "nowhere", "InvalidAddress"),
    ("239.1.2.3:1935", None, "1.2.3.256", "Range"),
]


FLAGS = {"routing": 0x00, "multicast": 0x01, "replication": 0x02, "posting": 0x03,
         "server channel": 0x0C, "no peer-to-peer": 0x0D, "member updates": 0x1B}
ORDER = ["routing", "multicast", "replication", "posting", "publish hash", "posting hash",
         "server channel", "no peer-to-peer", "tag", "member updates"]


def salted(salt, password):
    if salt:
        return salt.encode() + hashlib.sha256(salt.encode() + password.encode()).digest()
    return hashlib.sha256(password.encode()).digest()


def whole_text(name, content_version, flags, publish, posting, min_version):
    version = min_version if min_version is not None else (1 if content_version <= 17 else 2)
    options = {"tag": option(0x0E, name.encode())}
    for flag in flags:
        options[flag] = option(FLAGS[flag])
    authorizations = b""
    if publish:
        options["publish hash"] = option(0x05, salted(publish[1], publish[0]))
        authorizations += option(0x15, publish[0].encode())
    if posting:
        options["posting hash"] = option(0x07, salted(posting[1], posting[0]))
        authorizations += option(0x17, posting[0].encode())
    head = option(0x7F, vlu(version)) if version > 1 else b""
    head += b"".join(options.get(key, b"") for key in ORDER)
    without = "G:" + head.hex() + "00"
    return without, without + authorizations.hex()


# (name, content version, flags, (publish password, salt) or None, (posting password, salt) or
# None, minimum version set afterwards or None)
TEXTS = [
    ("a", 17, [], None, None, None),
    ("a", 18, [], None, None, None),
    ("a", 17, ["routing", "posting"], None, None, None),
    ("a", 17, [], None, None, 0),
    ("a", 17, [], None, None, 1000),
    ("chemistry lab", 30, list(FLAGS), None, None, None),
    ("labor\u00e4tory \u2697", 17, ["multicast"], None, None, None),
    ("bench", 17, ["posting"], None, ("post secret", None), None),
    ("bench", 17, ["multicast"], ("publish secret", "pepper"), ("post secret", "s\u00e4lt"), None),
]


def cpp_text(text):
    # UTF-8 bytes as octal escapes, so the C++ literal holds exactly these bytes.
    out = ""
    for byte in text.encode():
        char = chr(byte)
        if byte >= 0x80:
            out += "\\%03o" % byte
        elif char in '\\"':
            out += "\\" + char
        else:
            out += char
    return '"' + out + '"'


def flag_list(flags):
    names = {"routing": "Routing", "multicast": "Multicast", "replication": "ObjectReplication",
             "posting": "Posting", "server channel": "ServerChannel",
             "no peer-to-peer": "PeerToPeerDisabled", "member updates": "IPMulticastMemberUpdates"}
    return "{ " + ", ".join("Flag::" + names[f] for f in flags) + " }"


def optional_text(value):
    return cpp_text(value) if value is not None else "nullptr"


def main():
    print("// Written by make_group_specifier_builder_table.py; do not edit.")
    print("#ifdef GROUPSPEC_TEXTS")
    print("// name, content version, flags, publish password, salt, posting password, salt,")
    print("// minimum version (-1 none), without authorizations, with authorizations")
    for name, version, flags, publish, posting, min_version in TEXTS:
        without, with_auth = whole_text(name, version, flags, publish, posting, min_version)
        publish = publish or (None, None)
        posting = posting or (None, None)
        print("{ %s, %d, %s, %s, %s, %s, %s, %d, \"%s\", \"%s\" }," % (
            cpp_text(name), version, flag_list(flags), optional_text(publish[0]), optional_text(publish[1]),
            optional_text(posting[0]), optional_text(posting[1]),
            -1 if min_version is None else min_version, without, with_auth))
    print("#else")
    print("// address, port given, port, source, expected option hex, error")
    for address, port, source, expected in CASES:
        port_given = "true" if port is not None else "false"
        port_value = port if port is not None else 0
        source_text = cpp_text(source) if source is not None else "nullptr"
        if isinstance(expected, str):
            print("{ %s, %s, %d, %s, \"\", GroupspecTextError::%s }," % (
                cpp_text(address), port_given, port_value, source_text, expected))
            continue
        plain, port_number, plain_source = expected
        data = address_bytes(plain) + port_number.to_bytes(2, "big")
        if plain_source:
            data += address_bytes(plain_source)
        print("{ %s, %s, %d, %s, \"%s\", GroupspecTextError::None }," % (
            cpp_text(address), port_given, port_value, source_text, option(10, data).hex()))
    print("#endif")


if __name__ == "__main__":
    main()
