#!/usr/bin/env python3
"""A proxy of the discovery protocol on loopback, for the discovery test: it prints
"PORT n", reads one request, checks its DHCP layout, answers with five datagrams (two
acknowledgements, one of another transaction that ranks best, a request-shaped one and a short
one) and counts the one-byte receipts that come back. What it saw goes to the file named by its argument as JSON.

    kxad_proxy.py RESULT_FILE
"""

import json
import os
import socket
import struct
import sys
import time

COOKIE = bytes((99, 130, 83, 99))
BANNER = b"Korva Glimt Proxy Auto-Discovery"
OLDER_BANNER = b"Pellistrum Glimt Proxy Auto-Discovery"


def options_of(data):
    """The options after the 240 bytes of header and cookie: (code, value) in order."""
    found, at = [], 240
    while at < len(data):
        code = data[at]
        at += 1
        if code in (0, 255):
            found.append((code, b""))
            continue
        length = data[at]
        found.append((code, data[at + 1:at + 1 + length]))
        at += 1 + length
    return found


def message(op, xid, options):
    """A DHCP message: op, htype 1, hlen 6, hops 0, xid, then zeros to 236 bytes, the cookie
    and the options with their lengths."""
    header = struct.pack("!BBBBI", op, 1, 6, 0, xid) + bytes(236 - 8)
    body = b"".join(bytes((code, len(value))) + value for code, value in options)
    return header + COOKIE + body + b"\xff"


def main():
    result_file = sys.argv[1]
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    server.settimeout(20)
    print("PORT %d" % server.getsockname()[1], flush=True)
    request, client = server.recvfrom(2048)
    seen = {
        "length": len(request),
        "op": request[0],
        "xid": struct.unpack("!I", request[4:8])[0],
        "cookie": request[236:240] == COOKIE,
        "codes": [code for code, _ in options_of(request)],
        "values": {str(code): value.decode("latin-1") for code, value in options_of(request)},
    }
    xid = seen["xid"]
    answers = [
        message(2, xid, [(43, b"tag=kxadresp;proxyinfo=10.0.0.3:1935;affinity=3"), (53, b"\x05"), (60, BANNER)]),
        message(2, xid, [(43, b"tag=kxadresp;proxyinfo=[::1]:1936;affinity=1;region=east"), (53, b"\x05"),
                         (60, OLDER_BANNER)]),
        message(2, xid ^ 1, [(43, b"tag=kxadresp;proxyinfo=10.0.0.7:1935;affinity=-9"), (53, b"\x05"), (60, BANNER)]),
        message(1, xid, [(43, b"tag=kxadresp;proxyinfo=10.0.0.9:1935;affinity=0"), (53, b"\x05"), (60, BANNER)]),
        b"\x02short",
    ]
    for answer in answers:
        server.sendto(answer, client)
    # Receipts are counted for as long as the client listens (1.5 s in the test) and a little
    # more: a receipt for a datagram that deserved none must be seen too.
    receipts = 0
    server.settimeout(0.2)
    deadline = time.monotonic() + 2.5
    while receipts < len(answers) and time.monotonic() < deadline:
        try:
            data, _ = server.recvfrom(16)
        except socket.timeout:
            continue
        receipts += data == b"\x00"
    seen["receipts"] = receipts
    with open(result_file + ".part", "w") as out:
        json.dump(seen, out)
    os.replace(result_file + ".part", result_file)


if __name__ == "__main__":
    main()
