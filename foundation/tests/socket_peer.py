#!/usr/bin/env python3
"""Loopback peer for the socket tests.

socket_peer.py MODE FAMILY
  MODE    tcp-close  accept one connection and close it at once
          tcp-echo   accept one connection and echo it until the client closes
          udp-echo   answer one datagram with the same bytes
  FAMILY  4 (127.0.0.1) or 6 (::1)

Prints the ephemeral port it listens on, then serves one client. Every wait is
bounded, so the peer ends by itself when the test does not come.
"""
import socket
import sys

LIMIT_SECONDS = 10


def main():
    mode, family = sys.argv[1], sys.argv[2]
    af, host = (socket.AF_INET6, "::1") if family == "6" else (socket.AF_INET, "127.0.0.1")
    kind = socket.SOCK_DGRAM if mode == "udp-echo" else socket.SOCK_STREAM
    with socket.socket(af, kind) as server:
        server.settimeout(LIMIT_SECONDS)
        server.bind((host, 0))
        if kind == socket.SOCK_STREAM:
            server.listen(1)
        print(server.getsockname()[1], flush=True)
        try:
            if mode == "udp-echo":
                data, sender = server.recvfrom(65536)
                server.sendto(data, sender)
                return
            connection, _ = server.accept()
            with connection:
                if mode == "tcp-close":
                    return
                connection.settimeout(LIMIT_SECONDS)
                while True:
                    data = connection.recv(65536)
                    if not data:
                        return
                    connection.sendall(data)
        except socket.timeout:
            sys.exit(1)


if __name__ == "__main__":
    main()
