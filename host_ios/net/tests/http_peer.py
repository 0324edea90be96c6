"""A loopback HTTP server for the URL loading tests.

Prints "PORT <n>" once it listens on 127.0.0.1 (port chosen by the system) and serves until
killed. Routes:
  /hello              200 "hello"
  /echo               200, the request line, headers and body as JSON
  /status/<n>         status n with the body "status <n>"
  /redirect/<n>?to=X  status n with Location X
  /loop               302 back to /loop
  /auth               401 with a Basic challenge unless the credentials are user:secret
  /digest             401 with a Digest challenge, always
  /stall              headers, 5 bytes, then silence for 10 seconds
  /stallheaders       nothing at all for 10 seconds, then a short answer
  /trickle            headers announcing 1000 bytes, then one byte every 0.2 seconds (at most 100)
  /endless            a body without length, 64 KiB blocks for as long as the client reads
                      (at most 256 MiB)
  /gzip               1 MiB of zeros, gzip-coded whatever the request asked, with its coded length
  /nul                a raw answer whose header block holds a NUL byte and a line without colon
  /nulline            a raw answer whose second header line is a NUL byte alone
  /setcookie          200 with "Set-Cookie: session=abc123; Path=/"
  /count              how many requests the server has answered (plain text)
  /upload             "<body length> <Expect header or ->"
  /sink               reads the body as it comes, whatever its length, keeping none of it:
                      "<Content-Length> <bytes read> <first 5 bytes> <last 5 bytes>" (hex)
  /announced          answers "<Content-Length> <Expect header>" at once, without the
                      "100 Continue" that would ask for the body, reads none of it and closes
  /bytes/<n>[/<status>]  n bytes (byte i is (7 i + i // 251) mod 256) with their length, status
                      200 unless given
  /halves/<n>         the same n bytes announced whole, sent as two halves half a second apart
"""

import base64
import gzip
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse


def pattern_bytes(count):
    return bytes((7 * i + i // 251) % 256 for i in range(count))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    requests = 0

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def handle_any(self):
        Handler.requests += 1
        url = urlparse(self.path)
        parts = url.path.strip("/").split("/")
        length = int(self.headers.get("Content-Length", "0") or 0)
        if parts[0] == "sink":
            self.sink(length)
            return
        if parts[0] == "announced":
            self.close_connection = True
            self.reply(200, "%d %s" % (length, self.headers.get("Expect", "-")), [("Connection", "close")])
            return
        body = self.rfile.read(length) if length else b""
        if parts[0] == "hello":
            self.reply(200, "hello", [("Content-Type", "text/plain")])
        elif parts[0] == "echo":
            echo = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1"),
            }
            self.reply(200, json.dumps(echo), [("Content-Type", "application/json")])
        elif parts[0] == "status":
            self.reply(int(parts[1]), "status " + parts[1])
        elif parts[0] == "redirect":
            target = parse_qs(url.query).get("to", ["/echo"])[0]
            self.reply(int(parts[1]), "moved", [("Location", target)])
        elif parts[0] == "loop":
            self.reply(302, "again", [("Location", "/loop")])
        elif parts[0] == "auth":
            expected = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == expected:
                self.reply(200, "welcome")
            else:
                self.reply(401, "who are you", [("WWW-Authenticate", 'Basic realm="test"')])
        elif parts[0] == "digest":
            self.reply(401, "no", [("WWW-Authenticate", 'Digest realm="test", nonce="1"')])
        elif parts[0] == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"hello")
            self.wfile.flush()
            time.sleep(10)
        elif parts[0] == "stallheaders":
            time.sleep(10)
            self.reply(200, "late")
        elif parts[0] == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(100):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
        elif parts[0] == "endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"e" * 65536
            try:
                for _ in range(4096):
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True
        elif parts[0] == "gzip":
            coded = gzip.compress(b"\0" * (1 << 20))
            self.reply(200, coded, [("Content-Encoding", "gzip"), ("Content-Type", "application/octet-stream")])
        elif parts[0] == "nul":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Odd: a\0b\r\nno colon here\r\n"
                             b"Connection: close\r\n\r\nbody")
            self.close_connection = True
        elif parts[0] == "nulline":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n\0\r\nno colon here\r\nContent-Length: 4\r\n\r\nbody")
            self.close_connection = True
        elif parts[0] == "bytes":
            status = int(parts[2]) if len(parts) > 2 else 200
            self.reply(status, pattern_bytes(int(parts[1])), [("Content-Type", "application/octet-stream")])
        elif parts[0] == "halves":
            data = pattern_bytes(int(parts[1]))
            half = len(data) // 2
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                self.wfile.write(data[:half])
                self.wfile.flush()
                time.sleep(0.5)
                self.wfile.write(data[half:])
            except OSError:
                pass
        elif parts[0] == "upload":
            self.reply(200, "%d %s" % (len(body), self.headers.get("Expect", "-")))
        elif parts[0] == "setcookie":
            self.reply(200, "set", [("Set-Cookie", "session=abc123; Path=/")])
        elif parts[0] == "count":
            self.reply(200, str(Handler.requests - 1))
        else:
            self.reply(404, "not found")

    def handle_expect_100(self):
        # An answer before the body is the server's right: the client then sends none of it.
        if self.path.startswith("/announced"):
            return True
        return super().handle_expect_100()

    def sink(self, length):
        block = bytearray(1 << 20)
        view = memoryview(block)
        first = b""
        last = b""
        count = 0
        while count < length:
            n = self.rfile.readinto(view[:min(len(block), length - count)])
            if not n:
                break
            if len(first) < 5:
                first += bytes(view[:min(n, 5 - len(first))])
            last = (last + bytes(view[max(0, n - 5):n]))[-5:]
            count += n
        self.reply(200, "%d %d %s %s" % (length, count, first.hex(), last.hex()))

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
