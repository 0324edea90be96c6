#!/usr/bin/env python3
"""Writes the seeds of the proxy discovery answer fuzzer: DHCP datagrams made here byte by
byte (an acknowledgement of each banner, a request, one with a padded and repeated option)."""

import os
import struct

COOKIE = bytes((99, 130, 83, 99))


def message(op, options, end=True):
    header = struct.pack("!BBBBI", op, 1, 6, 0, 0x1234) + bytes(236 - 8)
    body = b"".join(bytes((code,)) if code in (0, 255) else bytes((code, len(value))) + value
                    for code, value in options)
    return header + COOKIE + body + (b"\xff" if end else b"")


SEEDS = {
    "acknowledgement": message(2, [(43, b"tag=kxadresp;proxyinfo=10.0.0.1:1935;affinity=2;region=east"),
                                   (53, b"\x05"), (60, b"Korva Glimt Proxy Auto-Discovery")]),
    "older_banner_ipv6": message(2, [(43, b"tag=kxadresp;proxyinfo=[::1]:1936;wait=5;timestamp=7"),
                                     (53, b"\x05"), (60, b"Pellistrum Glimt Proxy Auto-Discovery")]),
    "request": message(1, [(43, b"tag=kxadreq;timestamp=1;zone=0;uri=rtmp://h/a"), (53, b"\x08"), (55, b"\x2b"),
                           (60, b"Korva Glimt Proxy Auto-Discovery")]),
    "pads_and_repeats": message(2, [(0, b""), (53, b"\x05"), (53, b"\x05"), (60, b"Korva"),
                                    (43, b"tag=kxadresp;proxyinfo=h/x;;junk")], end=False),
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kxad_seeds")
os.makedirs(folder, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
