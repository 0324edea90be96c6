#!/usr/bin/python3
"""A loopback HTTP server for the Loader tests.

    loader_http_server.py <folder>

Writes the images the tests load into the folder (Pillow: image.png 100x50 with alpha,
image.jpg 64x32) and garbage.zkt (bytes of no known kind), then serves the folder on
127.0.0.1 at a port the system chooses, printing "PORT <n>" once it listens. Missing files
answer 404. The tests write the movie and the policy files into the folder themselves.
"""
import functools
import os
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

# The media movie tests' gradients serve here too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "movie", "tests", "media"))
from make_media_fixtures import gradient  # noqa: E402


class Handler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    folder = sys.argv[1]
    gradient((100, 50), "RGBA").save(os.path.join(folder, "image.png"), "PNG")
    gradient((64, 32), "RGB").save(os.path.join(folder, "image.jpg"), "JPEG", quality=90)
    with open(os.path.join(folder, "garbage.zkt"), "wb") as out:
        out.write(bytes((i * 37 + 11) % 251 for i in range(3000)))
    server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
