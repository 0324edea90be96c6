#!/usr/bin/python3
"""A loopback HTTP server for the Loader tests.

    loader_http_server.py <folder>

Writes the images the tests load into the folder (Pillow: image.png 100x50 with alpha,
image.jpg 64x32, image.gif 48x24 of a palette) and garbage.zkt (bytes of no known kind), then serves the folder on
127.0.0.1 at a port the system chooses, printing "PORT <n>" once it listens. Missing files
answer 404. The tests write the movie and the policy files into the folder themselves.

Besides the files (GET and POST alike, a POST's body read and dropped):
  /redirect/<status>?to=<url>   answers the status with Location: <url>
  /loop                         302 back to /loop
  /attachment/<file>            the file with "Content-Disposition: attachment; filename=x"
  /cut/<file>                   announces the file's length but closes after its first 1000 bytes
  /paced/<rate>/<file>          announces the file's length and sends it in blocks of 2048 bytes,
                                <rate> bytes a second
  /crossdomain.xml              redirected to the URL that the file crossdomain-redirect.txt
                                holds, when the folder has one; answered only once the folder
                                has no file policy-hold.txt (or after 30 s)
  /echo                         "<method> <body>" of the request that reached it
  /agent                        the request's User-Agent
  /login                        401 with a Basic challenge unless the request carries the user
                                "lab" with the password "secret"; then "welcome"
  /upload[/<status>]            a multipart/form-data POST read with Python's email parser: the
                                parts as "name=value" joined by ";" (a file part as
                                "name:filename:length"), its bytes kept as uploaded.bin in the
                                folder; answered with the status (200 unless given, 204 without
                                a body)
  /announced                    a POST answered at once with its Content-Length, before and
                                without its body: the client, waiting to be asked for the body,
                                sends none of it
  /status/<status>/<file>       answers the status with the file as its body
  /silent                       reads the request and answers nothing until the client goes
Every request's method and header names are appended to requests.log in the folder:
"<method> <path> <names, comma-separated, lower case>".
"""
import base64
import email.parser
import email.policy
import functools
import os
import sys
import time
from urllib.parse import parse_qs
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

# The media movie tests' gradients serve here too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "movie", "tests", "media"))
from make_media_fixtures import gradient  # noqa: E402


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self):
        names = ",".join(sorted(name.lower() for name in self.headers.keys()))
        with open(os.path.join(self.directory, "requests.log"), "a") as log:
            log.write("%s %s %s\n" % (self.command, self.path, names))

    def answer(self, status, headers=(), body=b""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        path, _, query = self.path.partition("?")
        hold_file = os.path.join(self.directory, "policy-hold.txt")
        if path == "/crossdomain.xml":
            held_until = time.monotonic() + 30
            while os.path.exists(hold_file) and time.monotonic() < held_until:
                time.sleep(0.01)
        parts = path.strip("/").split("/", 1)
        redirect_file = os.path.join(self.directory, "crossdomain-redirect.txt")
        if parts[0] == "redirect" and len(parts) == 2:
            target = parse_qs(query).get("to", [""])[0]
            self.answer(int(parts[1]), [("Location", target)], b"moved")
        elif path == "/echo":
            body = getattr(self, "body", b"")
            self.answer(200, [("Content-Type", "text/plain")], self.command.encode() + b" " + body)
        elif parts[0] == "upload":
            self.answer_upload(int(parts[1]) if len(parts) == 2 else 200)
        elif path == "/agent":
            self.answer(200, [("Content-Type", "text/plain")], self.headers.get("User-Agent", "").encode())
        elif path == "/login":
            expected = "Basic " + base64.b64encode(b"lab:secret").decode()
            if self.headers.get("Authorization") == expected:
                self.answer(200, [("Content-Type", "text/plain")], b"welcome")
            else:
                self.answer(401, [("WWW-Authenticate", 'Basic realm="lab"')], b"who are you")
        elif parts[0] == "loop":
            self.answer(302, [("Location", "/loop")], b"again")
        elif parts[0] == "attachment" and len(parts) == 2:
            with open(os.path.join(self.directory, parts[1]), "rb") as served:
                body = served.read()
            self.answer(200, [("Content-Disposition", "Attachment; filename=x")], body)
        elif parts[0] == "cut" and len(parts) == 2:
            with open(os.path.join(self.directory, parts[1]), "rb") as served:
                body = served.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:1000])
            self.wfile.flush()
            self.close_connection = True
        elif parts[0] == "status" and len(parts) == 2 and "/" in parts[1]:
            status, name = parts[1].split("/", 1)
            with open(os.path.join(self.directory, name), "rb") as served:
                self.answer(int(status), [("Content-Type", "application/octet-stream")], served.read())
        elif path == "/silent":
            # Until the client closes the connection, or a minute passes.
            self.connection.settimeout(60)
            try:
                self.connection.recv(1)
            except OSError:
                pass
            self.close_connection = True
        elif parts[0] == "paced" and len(parts) == 2 and "/" in parts[1]:
            rate, name = parts[1].split("/", 1)
            self.answer_paced(int(rate), os.path.join(self.directory, name))
        elif path == "/crossdomain.xml" and os.path.exists(redirect_file):
            with open(redirect_file) as target:
                self.answer(302, [("Location", target.read().strip())])
        else:
            super().do_GET()

    def answer_paced(self, rate, path):
        with open(path, "rb") as served:
            body = served.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        block = 2048
        for start in range(0, len(body), block):
            self.wfile.write(body[start:start + block])
            self.wfile.flush()
            time.sleep(block / rate)

    def answer_upload(self, status):
        head = b"Content-Type: " + self.headers.get("Content-Type", "").encode() + b"\r\n\r\n"
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + getattr(self, "body", b""))
        lines = []
        for part in message.iter_parts():
            name = part.get_param("name", header="content-disposition")
            filename = part.get_filename()
            content = part.get_payload(decode=True)
            if filename is None:
                lines.append("%s=%s" % (name, content.decode()))
                continue
            lines.append("%s:%s:%d" % (name, filename, len(content)))
            with open(os.path.join(self.directory, "uploaded.bin"), "wb") as kept:
                kept.write(content)
        self.answer(status, [("Content-Type", "text/plain")], b"" if status == 204 else ";".join(lines).encode())

    def do_POST(self):
        if self.path == "/announced":
            self.record()
            self.answer(200, [("Content-Type", "text/plain")], self.headers.get("Content-Length", "").encode())
            return
        self.body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.do_GET()

    def do_PUT(self):
        self.do_POST()


def main():
    folder = sys.argv[1]
    gradient((100, 50), "RGBA").save(os.path.join(folder, "image.png"), "PNG")
    gradient((64, 32), "RGB").save(os.path.join(folder, "image.jpg"), "JPEG", quality=90)
    gradient((48, 24), "RGB").convert("P").save(os.path.join(folder, "image.gif"), "GIF")
    with open(os.path.join(folder, "garbage.zkt"), "wb") as out:
        out.write(bytes((i * 37 + 11) % 251 for i in range(3000)))
    server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
