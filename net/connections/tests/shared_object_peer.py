#!/usr/bin/env python3
"""A small RTMP server that shares objects, written from the shared-object message format alone.

    shared_object_peer.py [CLIENTS]

Listens on a free loopback port, prints "PORT" and it on the first line of standard output and
serves up to CLIENTS connections (2 by default) at once, then exits when the last one closes or
after 30 s without traffic. Every connect command is accepted ("NetConnection.Connect.Success",
the client's objectEncoding). The objects live here for the whole run, shared by every client:

- use (1): the client subscribes; it gets use success (11) and, unless it already holds the
  object's current version, clear (8) and a change (4) for every property;
- request change (3) and request remove (10): the value is stored as the bytes that came (AMF0,
  or AMF3 behind the switch marker 0x11), the version goes up, the sender gets success (5) with
  the name and every other subscriber the change (4) or remove (9);
- send message (6): the event goes to every subscriber, the sender too;
- release (2): the client is no longer subscribed.

Calls a test makes on the connection (all answered with "_result"):
  soState NAME            "NAME vVERSION {json of the properties}" and the event types each
                          client sent, e.g. "room v2 {"a": 1.0} events 1,3,3"
  serverChange NAME PROP VALUE   a change (4) of PROP to every subscriber, not acknowledging
                          anything; the value is stored too
  serverStatus NAME CODE LEVEL   a status event (7)
  serverClear NAME        clear (8) to every subscriber, the properties gone, version up
  serverSend NAME HANDLER ARG... a send-message event (6) calling HANDLER with the arguments
  serverCut NAME PROP     a change event whose length runs past the end of its message
  drop                    closes this client's connection after answering
"""
import json
import os
import socket
import struct
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rtmp_peer import Connection, amf_decode, amf_decode_all, amf_encode, handshake  # noqa: E402

USE, RELEASE, REQUEST_CHANGE, CHANGE, SUCCESS, SEND, STATUS, CLEAR, REMOVE, REQUEST_REMOVE, USE_SUCCESS = range(1, 12)

lock = threading.Lock()
objects = {}  # name -> {"version", "flags", "props": {name: value bytes}, "subscribers": [client]}
received = {}  # name -> event types received, in order


def short_string(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def read_short_string(data, at):
    (n,) = struct.unpack_from(">H", data, at)
    return data[at + 2:at + 2 + n].decode("utf-8"), at + 2 + n


def decode_message(payload, amf3):
    at = 0
    if amf3:
        if payload[0] != 0:
            raise ValueError("type 16 without its zero byte")
        at = 1
    name, at = read_short_string(payload, at)
    version, flags, reserved = struct.unpack_from(">III", payload, at)
    at += 12
    events = []
    while at < len(payload):
        kind = payload[at]
        (length,) = struct.unpack_from(">I", payload, at + 1)
        at += 5
        events.append((kind, payload[at:at + length]))
        at += length
    return name, version, flags, events


def encode_message(name, version, flags, events, amf3):
    out = b"\x00" if amf3 else b""
    out += short_string(name) + struct.pack(">III", version, flags, 0)
    for kind, data in events:
        out += bytes([kind]) + struct.pack(">I", len(data)) + data
    return out


def amf3_u29(data, at):
    value = 0
    for i in range(4):
        byte = data[at]
        at += 1
        if i == 3:
            return (value << 8) | byte, at
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at
    return value, at


def decode_value(data, at=0):
    """An AMF0 value, or the scalar and string AMF3 values behind the switch marker."""
    if data[at] != 0x11:
        return amf_decode(data, at)
    marker = data[at + 1]
    at += 2
    if marker in (0, 1):
        return None, at
    if marker in (2, 3):
        return marker == 3, at
    if marker == 4:
        value, at = amf3_u29(data, at)
        return value - (1 << 29) if value & (1 << 28) else value, at
    if marker == 5:
        return struct.unpack_from(">d", data, at)[0], at + 8
    if marker == 6:
        header, at = amf3_u29(data, at)
        n = header >> 1
        return data[at:at + n].decode("utf-8"), at + n
    return "amf3:%02x" % marker, len(data)


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.conn = Connection(sock)
        self.amf3 = False
        self.send_lock = threading.Lock()

    def send(self, kind, payload):
        with self.send_lock:
            self.conn.send(kind, payload)

    def send_events(self, name, events):
        entry = objects[name]
        kind = 16 if self.amf3 else 19
        self.send(kind, encode_message(name, entry["version"], entry["flags"], events, self.amf3))

    def command(self, *values):
        self.send(20, b"".join(amf_encode(v) for v in values))


def shared_object(name, flags=0):
    return objects.setdefault(name, {"version": 0, "flags": flags, "props": {}, "subscribers": []})


def handle_shared_object(client, payload, amf3):
    name, version, flags, events = decode_message(payload, amf3)
    name = name.split("?", 1)[0]
    with lock:
        entry = shared_object(name, flags)
        log = received.setdefault(name, [])
        for kind, data in events:
            log.append(kind)
            if kind == USE:
                if client not in entry["subscribers"]:
                    entry["subscribers"].append(client)
                answer = [(USE_SUCCESS, b"")]
                if version == 0 or version != entry["version"]:
                    answer.append((CLEAR, b""))
                    answer += [(CHANGE, short_string(prop) + value) for prop, value in entry["props"].items()]
                client.send_events(name, answer)
            elif kind == RELEASE:
                if client in entry["subscribers"]:
                    entry["subscribers"].remove(client)
            elif kind in (REQUEST_CHANGE, REQUEST_REMOVE):
                prop, at = read_short_string(data, 0)
                entry["version"] += 1
                if kind == REQUEST_CHANGE:
                    entry["props"][prop] = data[at:]
                    relay = (CHANGE, data)
                else:
                    entry["props"].pop(prop, None)
                    relay = (REMOVE, short_string(prop))
                client.send_events(name, [(SUCCESS, short_string(prop))])
                for other in entry["subscribers"]:
                    if other is not client:
                        other.send_events(name, [relay])
            elif kind == SEND:
                for other in entry["subscribers"]:
                    other.send_events(name, [(SEND, data)])


def shared_state(name):
    entry = objects.get(name)
    if entry is None:
        return "%s none" % name
    props = {prop: decode_value(value)[0] for prop, value in sorted(entry["props"].items())}
    return "%s v%d %s events %s" % (name, entry["version"], json.dumps(props, sort_keys=True),
                                     ",".join(str(kind) for kind in received.get(name, [])))


def handle_call(client, name, transaction, args):
    with lock:
        if name == "soState":
            client.command("_result", transaction, None, shared_state(args[0]))
            return
        entry = shared_object(args[0]) if args else None
        if name == "serverChange":
            value = amf_encode(args[2])
            entry["props"][args[1]] = value
            for other in entry["subscribers"]:
                other.send_events(args[0], [(CHANGE, short_string(args[1]) + value)])
        elif name == "serverStatus":
            for other in entry["subscribers"]:
                other.send_events(args[0], [(STATUS, short_string(args[1]) + short_string(args[2]))])
        elif name == "serverClear":
            entry["props"].clear()
            entry["version"] += 1
            for other in entry["subscribers"]:
                other.send_events(args[0], [(CLEAR, b"")])
        elif name == "serverSend":
            data = b"".join(amf_encode(v) for v in args[1:])
            for other in entry["subscribers"]:
                other.send_events(args[0], [(SEND, data)])
        elif name == "serverCut":
            data = short_string(args[1]) + amf_encode("never")
            message = encode_message(args[0], entry["version"], entry["flags"], [(CHANGE, data)], client.amf3)
            client.send(16 if client.amf3 else 19, message[:-3])
        client.command("_result", transaction, None, "done")
    if name == "drop":
        client.sock.shutdown(socket.SHUT_RDWR)


def serve(client):
    handshake(client.sock, client.conn)
    while True:
        kind, sid, payload = client.conn.message()
        if kind in (16, 19):
            handle_shared_object(client, payload, kind == 16)
            continue
        if kind not in (17, 20):
            continue
        values = amf_decode_all(payload[1:] if kind == 17 else payload)
        name, transaction, args = values[0], values[1], values[3:]
        if name == "connect":
            encoding = values[2].get("objectEncoding", 0) if isinstance(values[2], dict) else 0
            client.amf3 = encoding == 3
            client.command("_result", transaction, {"capabilities": 31},
                           {"level": "status", "code": "NetConnection.Connect.Success", "objectEncoding": encoding,
                            "description": "shared objects"})
        elif name in ("_result", "_error"):
            continue
        else:
            handle_call(client, name, transaction, args)


def run(sock):
    client = Client(sock)
    try:
        serve(client)
    except (EOFError, OSError, socket.timeout, ValueError, struct.error, IndexError):
        pass
    with lock:
        for entry in objects.values():
            if client in entry["subscribers"]:
                entry["subscribers"].remove(client)
    sock.close()


def main():
    clients = int(sys.argv[1]) if len(sys.argv) > 1 else 2
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(clients)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    listener.settimeout(30)
    threads = []
    for _ in range(clients):
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            break
        sock.settimeout(30)
        thread = threading.Thread(target=run, args=(sock,), daemon=True)
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join(60)


if __name__ == "__main__":
    main()
