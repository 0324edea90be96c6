#!/usr/bin/python3
"""An RTMPT tunnel server for the connection tests: RTMP carried in HTTP POSTs, relayed to an
RTMP server on this machine (nginx, or rtmp_peer.py).

    rtmpt_tunnel.py <backend port> <log file>

Listens on 127.0.0.1 at a port the system chooses and prints "PORT <n>" once it listens.
  POST /open/1                 a new session: a connection to the backend; answers the
                               session id and a line feed
  POST /send/<id>/<n>          the body goes to the backend; answers the poll byte and what the
                               backend sent meanwhile
  POST /idle/<id>/<n>          answers the poll byte and what the backend sent
  POST /close/<id>/<n>         closes the session's backend connection; answers byte 0
The poll byte is 1 (poll at once) when data comes with it, else 3 (after 32 ms). Each session's
numbers must count up from 0 with no gap, every request must carry the Content-Type
"application/x-fcs", and the backend's end ends the tunnel (byte 0); anything else answers 400.
Each request's path is appended to the log file, one a line.
"""
import secrets
import select
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BACKEND = int(sys.argv[1])
LOG = sys.argv[2]
SESSIONS = {}
LOCK = threading.Lock()


class Session:
    def __init__(self):
        self.socket = socket.create_connection(("127.0.0.1", BACKEND))
        self.next = 0
        self.ended = False

    def drain(self, wait):
        data = b""
        while not self.ended:
            ready, _, _ = select.select([self.socket], [], [], wait)
            if not ready:
                break
            chunk = self.socket.recv(65536)
            if not chunk:
                self.ended = True
                break
            data += chunk
            wait = 0.005
        return data


class Tunnel(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Type", "application/x-fcs")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with LOCK:
            with open(LOG, "a") as log:
                log.write(self.path + "\n")
        if self.headers.get("Content-Type") != "application/x-fcs":
            self.answer(400)
            return
        parts = self.path.strip("/").split("/")
        if parts == ["open", "1"]:
            session_id = secrets.token_hex(8)
            with LOCK:
                SESSIONS[session_id] = Session()
            self.answer(200, (session_id + "\n").encode())
            return
        if len(parts) != 3 or parts[0] not in ("send", "idle", "close"):
            self.answer(400)
            return
        kind, session_id, number = parts
        with LOCK:
            session = SESSIONS.get(session_id)
        if session is None or not number.isdigit() or int(number) != session.next:
            self.answer(400)
            return
        session.next += 1
        if kind == "close":
            session.socket.close()
            with LOCK:
                del SESSIONS[session_id]
            self.answer(200, b"\x00")
            return
        if kind == "send" and body:
            session.socket.sendall(body)
        data = session.drain(0.05 if kind == "send" else 0.02)
        if session.ended and not data:
            self.answer(200, b"\x00")
            return
        self.answer(200, (b"\x01" if data else b"\x03") + data)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Tunnel)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
