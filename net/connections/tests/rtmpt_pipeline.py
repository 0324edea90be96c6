#!/usr/bin/python3
"""An RTMPT server that holds its answers, for the tunnel's pipelining test.

    rtmpt_pipeline.py <header value, or -> <log file>

Listens on 127.0.0.1 at a port the system chooses and prints "PORT <n>" once it listens. It
serves one connection at a time, reading HTTP/1.1 POSTs with a Content-Length. "/open/1" is
answered at once with a session id and a line feed, and, unless the value is "-", the header
"X-RTMPT-Max-Pipelined-Requests: <value>". The requests that arrive within 0.5 s of the first
one after the open are held unanswered; their count is appended to the log file as "held <n>",
then each is answered in order with the byte 3 (poll again after 32 ms). Later requests are
answered at once the same way.
"""
import select
import socket
import sys
import time

HEADER = sys.argv[1]
LOG = sys.argv[2]


def read_request(connection, pending, deadline):
    """One request (its path) from the connection, or None when it closed or time ran out."""
    while True:
        end = pending[0].find(b"\r\n\r\n")
        if end >= 0:
            head = pending[0][:end].decode("latin-1")
            length = 0
            for line in head.split("\r\n")[1:]:
                name, _, value = line.partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value.strip())
            if len(pending[0]) >= end + 4 + length:
                pending[0] = pending[0][end + 4 + length:]
                return head.split(" ")[1]
        wait = deadline - time.monotonic()
        if wait <= 0:
            return None
        ready, _, _ = select.select([connection], [], [], wait)
        if not ready:
            return None
        chunk = connection.recv(65536)
        if not chunk:
            return None
        pending[0] += chunk


def answer(connection, body, extra=""):
    head = "HTTP/1.1 200 OK\r\nContent-Type: application/x-fcs\r\nContent-Length: %d\r\n%s\r\n" % (len(body), extra)
    connection.sendall(head.encode("latin-1") + body)


def serve(connection):
    pending = [b""]
    path = read_request(connection, pending, time.monotonic() + 10)
    if path != "/open/1":
        return
    extra = "" if HEADER == "-" else "X-RTMPT-Max-Pipelined-Requests: %s\r\n" % HEADER
    answer(connection, b"s1\n", extra)
    first = read_request(connection, pending, time.monotonic() + 10)
    if first is None:
        return
    held = [first]
    until = time.monotonic() + 0.5
    while True:
        path = read_request(connection, pending, until)
        if path is None:
            break
        held.append(path)
    with open(LOG, "a") as log:
        log.write("held %d\n" % len(held))
    for _ in held:
        answer(connection, b"\x03")
    while True:
        path = read_request(connection, pending, time.monotonic() + 10)
        if path is None:
            return
        answer(connection, b"\x03")


def main():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print("PORT %d" % server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        try:
            serve(connection)
        except OSError:
            pass
        connection.close()


if __name__ == "__main__":
    sys.exit(main())
