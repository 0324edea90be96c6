#!/usr/bin/env python3
"""The client of the ServerSocket test: connects to 127.0.0.1 on the port given, reads the
server's "hello" line, sends "ping", reads until the server's "bye" line, closes, and prints
what it received. Any failure ends with a message and status 1; it gives up after 10 seconds.

    socket_client.py PORT
"""
import socket
import sys


def read_until(connection, received, ending):
    while not received.endswith(ending):
        piece = connection.recv(4096)
        if not piece:
            raise ConnectionError("the server closed before sending %r" % ending)
        received += piece
    return received


def main():
    port = int(sys.argv[1])
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        received = read_until(connection, b"", b"hello\n")
        connection.sendall(b"ping")
        received = read_until(connection, received, b"bye\n")
    sys.stdout.write(received.decode("utf-8"))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, ValueError, IndexError) as failure:
        print("socket_client: %s" % failure, file=sys.stderr)
        sys.exit(1)
