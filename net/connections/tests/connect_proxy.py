#!/usr/bin/python3
"""An HTTP CONNECT proxy for the connection tests, written from HTTP/1.1's CONNECT method.

    connect_proxy.py <mode> <log file>

Listens on 127.0.0.1 at a port the system chooses and prints "PORT <n>" once it listens. Each
connection's request header (up to the empty line) is appended to the log file, its lines
joined by "|". Modes:
  tunnel   a CONNECT to a port of 127.0.0.1 answers "HTTP/1.1 200 Connection established"
           and relays bytes both ways until either side closes; any other request, or a target
           elsewhere than this machine, answers 403
  auth     answers "HTTP/1.1 401 Unauthorized"
  proxy    answers "HTTP/1.1 407 Proxy Authentication Required"
  refuse   answers "HTTP/1.1 403 Forbidden"
  short    answers "HTTP/1.1" and closes
"""
import select
import socket
import sys
import threading

MODE = sys.argv[1]
LOG = sys.argv[2]
LOCK = threading.Lock()
ANSWERS = {
    "auth": b"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
    "proxy": b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n",
    "refuse": b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
    "short": b"HTTP/1.1",
}


def read_header(client):
    data = b""
    while b"\r\n\r\n" not in data and len(data) < 8192:
        chunk = client.recv(1)
        if not chunk:
            return None
        data += chunk
    return data


def relay(a, b):
    try:
        while True:
            ready, _, _ = select.select([a, b], [], [], 30)
            if not ready:
                return
            for side in ready:
                data = side.recv(65536)
                if not data:
                    return
                (b if side is a else a).sendall(data)
    except OSError:
        return


def serve(client):
    with client:
        header = read_header(client)
        if header is None:
            return
        lines = header.decode("latin-1").split("\r\n")
        with LOCK, open(LOG, "a") as log:
            log.write("|".join(line for line in lines if line) + "\n")
        if MODE != "tunnel":
            client.sendall(ANSWERS[MODE])
            return
        parts = lines[0].split(" ")
        host, _, port = parts[1].rpartition(":") if len(parts) == 3 and parts[0] == "CONNECT" else ("", "", "")
        if host not in ("127.0.0.1", "localhost") or not port.isdigit():
            client.sendall(ANSWERS["refuse"])
            return
        try:
            backend = socket.create_connection(("127.0.0.1", int(port)), timeout=5)
        except OSError:
            client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with backend:
            backend.settimeout(None)
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            relay(client, backend)


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    main()
