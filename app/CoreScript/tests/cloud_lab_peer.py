#!/usr/bin/python3
"""A loopback cloud-lab server over TLS for the cloud lab's tests.

    cloud_lab_peer.py CERTIFICATE KEY RECORD_FILE

Listens on 127.0.0.1 at a port the system chooses and prints "PORT <n>" once it listens.
POST /CloudLab/LabSend.aspx: the multipart body is parsed back with Python's email package and
its fields are written to RECORD_FILE, one "name=value" line each (the value with its line ends
escaped as \\r and \\n); the answer is 404 when the object field contains "missing", else 200
"ok". Anything else answers 404.
"""
import ssl
import sys
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path != "/CloudLab/LabSend.aspx":
            self.answer(404, b"")
            return
        head = ("Content-Type: %s\r\n\r\n" % self.headers.get("Content-Type", "")).encode()
        message = BytesParser(policy=HTTP).parsebytes(head + body)
        fields = {}
        if message.is_multipart():
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                fields[name] = part.get_payload(decode=True).decode("utf-8")
        with open(sys.argv[3], "w") as record:
            for name, value in fields.items():
                record.write("%s=%s\n" % (name, value.replace("\r", "\\r").replace("\n", "\\n")))
        self.answer(404 if "missing" in fields.get("object", "") else 200, b"ok")


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
