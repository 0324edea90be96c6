# A UDP peer for the datagram socket tests: binds a system-chosen loopback port, prints
# "PORT PID", and answers each datagram with "echo:" and its bytes, to the address it came
# from. It ends after 30 seconds, or when the test ends it.
import os
import socket
import sys
import time

peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
peer.bind(("127.0.0.1", 0))
print(peer.getsockname()[1], os.getpid(), flush=True)
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    peer.settimeout(max(0.1, deadline - time.monotonic()))
    try:
        data, source = peer.recvfrom(65536)
    except socket.timeout:
        break
    peer.sendto(b"echo:" + data, source)
    print(source[1], len(data), flush=True)
