#!/usr/bin/python3
"""A loopback link-shortening service for the shortener's tests.

    link_shortener_peer.py

Listens on 127.0.0.1 at a port the system chooses and prints "PORT <n>" once it listens.
GET /api.php?longurl=<link> answers "s/" followed by the link as the service decoded it from
the query (so a test sees whether the whole link arrived), or 404 when that link contains
"missing". Any other path answers 404.
"""
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urlsplit(self.path)
        links = parse_qs(parts.query, keep_blank_values=True).get("longurl", [])
        if parts.path != "/api.php" or len(links) != 1 or "missing" in links[0]:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = ("s/" + links[0]).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
