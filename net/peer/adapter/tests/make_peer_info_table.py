#!/usr/bin/env python3
"""Writes PeerInfoTable.inc: the "setPeerInfo" command bytes for sets of host addresses.

The AMF0 encoding is written here from its published layout (marker 2 and a 16-bit length for a
string, marker 0 and a big-endian double for a number, marker 5 for null); the address texts come
from Python's ipaddress module, independently of the code under test.

    python3 make_peer_info_table.py > PeerInfoTable.inc
"""
import ipaddress
import struct


def amf_string(text):
    data = text.encode()
    return b"\x02" + struct.pack(">H", len(data)) + data


def command(addresses, encoding):
    body = b"\x00" if encoding >= 3 else b""
    body += amf_string("setPeerInfo") + b"\x00" + struct.pack(">d", 0.0) + b"\x05"
    for text, port in addresses:
        address = ipaddress.ip_address(text)
        if address.is_loopback or address.is_link_local:
            continue
        shown = f"[{address.compressed}]:{port}" if address.version == 6 else f"{address}:{port}"
        body += amf_string(shown)
    return (17 if encoding >= 3 else 20), body


CASES = [
    ("only loopback and link-local", [("127.0.0.1", 5000), ("169.254.7.9", 5000), ("::1", 5001), ("fe80::1", 5001)], 3),
    ("one of each family, encoding 3", [("192.168.1.20", 40000), ("2001:db8::5", 40001)], 3),
    ("encoding 0 and link-local between", [("10.0.0.2", 1935), ("169.254.1.1", 1935), ("fe80::abcd", 7), ("2001:db8:0:1::9", 7)], 0),
    ("fe bf edge of link-local and a public address", [("febf::1", 9), ("fec0::1", 9), ("8.8.8.8", 65535)], 3),
]


def c_bytes(data):
    return ", ".join(f"0x{b:02x}" for b in data)


def c_string(text):
    return '"' + text + '"'


print("// Written by make_peer_info_table.py; do not edit.")
for index, (name, addresses, encoding) in enumerate(CASES):
    message_type, body = command(addresses, encoding)
    print(f"// {name}")
    print(f"static const PeerInfoAddress kPeerInfoAddresses{index}[] = {{ " + ", ".join(
        f"{{ {c_string(text)}, {port} }}" for text, port in addresses) + " };")
    print(f"static const uint8_t kPeerInfoBytes{index}[] = {{ {c_bytes(body)} }};")
print("static const PeerInfoCase kPeerInfoCases[] = {")
for index, (name, addresses, encoding) in enumerate(CASES):
    message_type, _ = command(addresses, encoding)
    print(f"    {{ {c_string(name)}, kPeerInfoAddresses{index}, {len(addresses)}, {encoding}, {message_type}, "
          f"kPeerInfoBytes{index}, sizeof kPeerInfoBytes{index} }},")
print("};")
