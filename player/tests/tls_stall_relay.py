#!/usr/bin/env python3
"""A relay between a TLS client and a TLS 1.2 server that stops half-way through a record.

    tls_stall_relay.py SERVER_PORT [handshake]

Prints its port and process id ("<port> <pid>") once it listens on 127.0.0.1 (port chosen by the
system), takes one client and connects it to the server on SERVER_PORT. The records of both sides pass whole until the server's
second application-data record: the first half of that one goes to the client, "STALLED" is
printed, and nothing more of the server's reaches the client. The client's next application-data
record closes the client's connection: a peer that goes away in the middle of a record. With
"handshake" the cut record is the server's first, in the middle of the handshake. The relay ends
by itself after 30 seconds, whatever happened.
"""
import os
import select
import socket
import sys
import time

APPLICATION_DATA = 23
LIFETIME_SECONDS = 30


def whole_records(buffer):
    """Takes the whole records off the front of the buffer."""
    records = []
    while len(buffer) >= 5:
        end = 5 + int.from_bytes(buffer[3:5], "big")
        if len(buffer) < end:
            break
        records.append(bytes(buffer[:end]))
        del buffer[:end]
    return records


def relay(client, server, deadline, cut_in_handshake):
    from_client = bytearray()
    from_server = bytearray()
    answers = 0
    stalled = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([client, server], [], [], max(0.0, deadline - time.monotonic()))
        if client in ready:
            data = client.recv(65536)
            if not data:
                return
            from_client += data
            for record in whole_records(from_client):
                if stalled and record[0] == APPLICATION_DATA:
                    client.shutdown(socket.SHUT_RDWR)
                    return
                server.sendall(record)
        if server in ready:
            data = server.recv(65536)
            if not data:
                return
            if stalled:
                continue
            from_server += data
            for record in whole_records(from_server):
                if record[0] == APPLICATION_DATA:
                    answers += 1
                if cut_in_handshake or answers == 2:
                    client.sendall(record[:len(record) // 2])
                    stalled = True
                    print("STALLED", flush=True)
                    break
                client.sendall(record)


def main():
    deadline = time.monotonic() + LIFETIME_SECONDS
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(LIFETIME_SECONDS)
    print("%d %d" % (listener.getsockname()[1], os.getpid()), flush=True)
    client, _ = listener.accept()
    server = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    relay(client, server, deadline, sys.argv[2:] == ["handshake"])
    client.close()
    server.close()


if __name__ == "__main__":
    main()
