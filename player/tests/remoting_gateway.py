#!/usr/bin/python3
"""A remoting gateway for the NetConnection tests, written from the envelope's wire format.

    remoting_gateway.py [POLICY-FILE LOG-FILE]

Listens on 127.0.0.1 at a port the system chooses and prints "PORT <n>" once it listens.
With the two files, GET /crossdomain.xml answers POLICY-FILE's text as it is at the time of
the request (404 while it does not exist), and the method and path of every request are
appended to LOG-FILE, a line each.
Every POST carries one envelope (big endian; strings are a u16 length and the bytes):
version u16, header count u16, headers (name, must-understand u8, u32 length, AMF0 value),
body count u16, bodies (target, response path, u32 length, AMF0 value). The gateway checks
that each u32 length is the exact length of its value, and answers each body by its target:

  echo(...)        onResult: the arguments as an array
  add(a, b)        onResult: a + b
  fail()           onStatus: {level "error", code "Gateway.Refused", description "no"}
  note()           onStatus: {level "status", code "Gateway.Noted"}
  history()        onResult: one text for each earlier POST:
                   "<path> v<version> headers=<name>[!],... bodies=<count>" ("!": must understand)
  header(name)     onResult: the value of that request header (undefined when missing)
  callClient(a,b)  a body "serverHello" (no path) with the array [a, b], then onResult "called"
  clientStatus()   a body "onStatus" (no path) with {level "status", code "Gateway.Told"}
  callNamed(name)  a body of that name (no path) with no arguments, then onResult "called"
  headerNamed(name) a must-understand header of that name, then onResult "called"
  session()        headers AppendToGatewayUrl "?session=42" and RequestPersistentHeader
                   {name "Credentials", mustUnderstand false, data {userid "lab", password "pw"}}
  move()           header ReplaceGatewayUrl "/moved"
  strict()         a must-understand header "Unknown" before the bodies
  badVersion()     the answer's version is 3
  truncated()      the answer ends inside its last body's value
  status500()      HTTP status 500
A body with the response path "/" is answered at "/onResult" like any other. Paths other than
"/", "/gateway" and "/moved" (a query aside) answer 404; a malformed envelope answers 400.
"""
import struct
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Undefined:
    pass


UNDEFINED = Undefined()


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError("past the end")
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def text(self):
        return self.take(self.u16()).decode("utf-8")

    def value(self):
        marker = self.u8()
        if marker == 0x00:
            return struct.unpack(">d", self.take(8))[0]
        if marker == 0x01:
            return self.u8() != 0
        if marker == 0x02:
            return self.text()
        if marker == 0x03:
            return self.members({})
        if marker == 0x05:
            return None
        if marker == 0x06:
            return UNDEFINED
        if marker == 0x08:
            self.u32()
            return self.members({})
        if marker == 0x0A:
            return [self.value() for _ in range(self.u32())]
        if marker == 0x0C:
            return self.take(self.u32()).decode("utf-8")
        raise ValueError("marker %d" % marker)

    def members(self, into):
        while True:
            name = self.text()
            if name == "":
                if self.u8() != 0x09:
                    raise ValueError("no object end")
                return into
            into[name] = self.value()


def text(value):
    data = value.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def amf(value):
    if value is UNDEFINED:
        return b"\x06"
    if value is None:
        return b"\x05"
    if isinstance(value, bool):
        return b"\x01" + (b"\x01" if value else b"\x00")
    if isinstance(value, (int, float)):
        return b"\x00" + struct.pack(">d", float(value))
    if isinstance(value, str):
        return b"\x02" + text(value)
    if isinstance(value, list):
        return b"\x0A" + struct.pack(">I", len(value)) + b"".join(amf(v) for v in value)
    if isinstance(value, dict):
        return b"\x03" + b"".join(text(k) + amf(v) for k, v in value.items()) + text("") + b"\x09"
    raise TypeError(type(value))


def shown(value):
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def envelope(version, headers, bodies):
    out = struct.pack(">HH", version, len(headers))
    for name, must, value in headers:
        data = amf(value)
        out += text(name) + bytes([1 if must else 0]) + struct.pack(">I", len(data)) + data
    out += struct.pack(">H", len(bodies))
    for target, value in bodies:
        data = amf(value)
        out += text(target) + text("null") + struct.pack(">I", len(data)) + data
    return out


HISTORY = []


class Gateway(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Type", "application/x-amf")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def note_request(self):
        if len(sys.argv) > 2:
            with open(sys.argv[2], "a") as log:
                log.write("%s %s\n" % (self.command, self.path))

    def do_GET(self):
        self.note_request()
        if self.path != "/crossdomain.xml" or len(sys.argv) < 2:
            self.answer(404)
            return
        try:
            with open(sys.argv[1], "rb") as policy:
                body = policy.read()
        except OSError:
            self.answer(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/x-cross-domain-policy")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        self.note_request()
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        path = self.path.split("?")[0]
        if path not in ("/", "/gateway", "/moved"):
            self.answer(404)
            return
        try:
            request = Reader(data)
            version = request.u16()
            headers = {}
            names = []
            for _ in range(request.u16()):
                name = request.text()
                must = request.u8()
                length = request.u32()
                start = request.at
                headers[name] = request.value()
                if request.at - start != length:
                    raise ValueError("header length")
                names.append(name + ("!" if must else ""))
            bodies = []
            for _ in range(request.u16()):
                target = request.text()
                response = request.text()
                length = request.u32()
                start = request.at
                value = request.value()
                if request.at - start != length:
                    raise ValueError("body length")
                bodies.append((target, response, value))
            if request.at != len(data):
                raise ValueError("bytes after the bodies")
        except ValueError as error:
            self.answer(400, str(error).encode())
            return
        earlier = list(HISTORY)
        HISTORY.append("%s v%d headers=%s bodies=%d" % (self.path, version, ",".join(names), len(bodies)))
        reply_version = 0
        reply_headers = []
        reply_bodies = []
        truncate = False
        for target, response, value in bodies:
            args = value if isinstance(value, list) else []
            result = response.rstrip("/") + "/onResult"
            status = response.rstrip("/") + "/onStatus"
            if target == "echo":
                reply_bodies.append((result, args))
            elif target == "add":
                reply_bodies.append((result, args[0] + args[1]))
            elif target == "fail":
                reply_bodies.append((status, {"level": "error", "code": "Gateway.Refused", "description": "no"}))
            elif target == "note":
                reply_bodies.append((status, {"level": "status", "code": "Gateway.Noted"}))
            elif target == "history":
                reply_bodies.append((result, earlier))
            elif target == "header":
                found = headers.get(args[0], UNDEFINED)
                if isinstance(found, dict):
                    found = ",".join("%s=%s" % (k, shown(v)) for k, v in sorted(found.items()))
                reply_bodies.append((result, found))
            elif target == "callClient":
                reply_bodies.append(("serverHello", args))
                reply_bodies.append((result, "called"))
            elif target == "callNamed":
                reply_bodies.append((args[0], []))
                reply_bodies.append((result, "called"))
            elif target == "headerNamed":
                reply_headers.append((args[0], True, "x"))
                reply_bodies.append((result, "called"))
            elif target == "clientStatus":
                reply_bodies.append(("onStatus", {"level": "status", "code": "Gateway.Told"}))
            elif target == "session":
                reply_headers.append(("AppendToGatewayUrl", False, "?session=42"))
                reply_headers.append(("RequestPersistentHeader", False, {
                    "name": "Credentials", "mustUnderstand": False,
                    "data": {"userid": "lab", "password": "pw"}}))
                reply_bodies.append((result, "session"))
            elif target == "move":
                reply_headers.append(("ReplaceGatewayUrl", False, "/moved"))
                reply_bodies.append((result, "moved"))
            elif target == "strict":
                reply_headers.append(("Unknown", True, "x"))
                reply_bodies.append((result, "strict"))
            elif target == "badVersion":
                reply_version = 3
                reply_bodies.append((result, "bad"))
            elif target == "truncated":
                truncate = True
                reply_bodies.append((result, "a long text that will not arrive whole"))
            elif target == "status500":
                self.answer(500)
                return
            else:
                reply_bodies.append((status, {"level": "error", "code": "Gateway.Unknown", "description": target}))
        body = envelope(reply_version, reply_headers, reply_bodies)
        if truncate:
            body = body[:-10]
        self.answer(200, body)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Gateway)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
