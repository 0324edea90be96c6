#!/usr/bin/env python3
"""A UDP relay on the loopback interface that drops and reorders datagrams on a seed.

The relay listens on a port of 127.0.0.1 and forwards every datagram from its client (the first
address that sends to it other than the target) to the target, and every datagram from the
target back to the client. Each direction draws from its own seeded generator, one draw for
loss and one for reordering per datagram, so the same traffic meets the same fate run to run.
A datagram chosen for reordering is held back and sent after the next one of its direction, or
after 5 ms when nothing follows.

    python3 udp_relay.py TARGET_PORT SEED LOSS REORDER

prints "relay PORT" once listening and runs until killed.
"""
import random
import select
import socket
import sys
import time

HOLD_SECONDS = 0.005


class Direction:
    def __init__(self, seed, loss, reorder):
        self.random = random.Random(seed)
        self.loss = loss
        self.reorder = reorder
        self.held = None
        self.held_since = 0.0
        self.forwarded = 0
        self.dropped = 0

    def route(self, sock, datagram, to):
        drop = self.random.random() < self.loss
        hold = self.random.random() < self.reorder
        if drop:
            self.dropped += 1
            return
        if hold and self.held is None:
            self.held = (datagram, to)
            self.held_since = time.monotonic()
            return
        sock.sendto(datagram, to)
        self.forwarded += 1
        self.flush(sock)

    def flush(self, sock):
        if self.held is not None:
            sock.sendto(*self.held)
            self.forwarded += 1
            self.held = None


def run(target_port, seed, loss, reorder, ready=sys.stdout):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
    target = ("127.0.0.1", target_port)
    towards_target = Direction(seed * 2 + 1, loss, reorder)
    towards_client = Direction(seed * 2 + 2, loss, reorder)
    client = None
    print("relay", sock.getsockname()[1], file=ready, flush=True)
    while True:
        waiting = [d for d in (towards_target, towards_client) if d.held is not None]
        timeout = None
        if waiting:
            timeout = max(0.0, min(d.held_since for d in waiting) + HOLD_SECONDS - time.monotonic())
        readable, _, _ = select.select([sock], [], [], timeout)
        if not readable:
            for direction in waiting:
                if time.monotonic() - direction.held_since >= HOLD_SECONDS:
                    direction.flush(sock)
            continue
        datagram, source = sock.recvfrom(65536)
        if source == target:
            if client is not None:
                towards_client.route(sock, datagram, client)
        else:
            client = client or source
            if source == client:
                towards_target.route(sock, datagram, target)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    run(int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]))


if __name__ == "__main__":
    main()
