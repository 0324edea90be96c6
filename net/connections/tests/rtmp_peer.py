#!/usr/bin/env python3
"""A small RTMP server for the connection tests, written from the wire format alone.

    rtmp_peer.py MODE

Listens on a free loopback port, prints "PORT" and it on the first line of standard output, serves one
client and exits. After the handshake it reads the client's chunks (any chunk size the client
sets) and answers its connect command by MODE:
  accept   "_result" with {code NetConnection.Connect.Success, objectEncoding as the client
           asked, description "args=N" (the connect command's arguments)}; then a user
           control message too short to hold its value (2 bytes: a ping without a time), a
           ping request (user control 6, timestamp 0x01020304), a call "serverHello"
           ("hi", 42) of the client expecting no answer, and calls "serverAdd" (2, 3) and
           "a/b" that expect answers (transactions 7 and 8); "echo" calls are answered with
           their arguments, "fail" calls with "_error" {code "Call.Failed", level "error"};
           "whoami" answers with what came back: "pong" and the times of the ping answers
           ("pong 16909060" when only the whole ping was answered), then the answers of
           transactions 7 and 8 ("7 _result 5; 8 _error NetConnection.Call.Failed").
  reject   "_error" with {code NetConnection.Connect.Rejected, level error,
           description "go away"}, then closes.
  garbage  a version byte of 9 instead of the handshake, then closes.
  silent   the handshake, then closes as soon as the connect command arrives.
  chunksize=N[@C]  a Set Chunk Size of N on chunk stream C (2 unless given) right after the
           handshake, then as accept, its own messages in chunks of N bytes (of 128 when N is 0
           or past 31 bits).
  stream   the connect is accepted as in accept, without the messages that follow it there;
           "createStream" is answered with the stream id 1. "inject" (kind, values...) sends
           the values on stream 1: kind 20 as an AMF0 command, 17 the same after a zero byte,
           -17 after a byte of 1 (no valid AMF3 command), 4 as a user control event (event
           type, stream id, then a 32-bit value when given), 8 and 9 as an audio or video
           message (its time, then its bytes in hexadecimal, none for an empty one); a value
           "$" stands for the inject call's own transaction, so that an answer sent on the
           stream meets a call pending on the connection. "replies" answers with what came
           back on stream 1, one "TYPE NAME TRANSACTION DETAIL" per message, joined by "; "
           ("none" without any): the answers, and the client's stream control commands
           "pause", "pauseRaw", "seek", "seekRaw", "startTransmit", "stopTransmit" (DETAIL
           their first value) and "play2" (DETAIL the options' offset); an AMF3 command (17)
           whose first byte is not zero is reported as "17 malformed". "bufferLengths"
           answers with the client's Set Buffer Length events (user control 3), one
           "STREAM MS" each, joined by "; " ("none" without any).
"""
import socket
import struct
import sys


class Undefined:
    """AMF0's undefined, apart from null."""

    def __str__(self):
        return "undefined"


UNDEFINED = Undefined()


def amf_encode(value):
    if value is UNDEFINED:
        return b"\x06"
    if value is None:
        return b"\x05"
    if isinstance(value, bool):
        return b"\x01" + (b"\x01" if value else b"\x00")
    if isinstance(value, (int, float)):
        return b"\x00" + struct.pack(">d", float(value))
    if isinstance(value, str):
        data = value.encode("utf-8")
        return b"\x02" + struct.pack(">H", len(data)) + data
    if isinstance(value, dict):
        out = b"\x03"
        for key, item in value.items():
            name = key.encode("utf-8")
            out += struct.pack(">H", len(name)) + name + amf_encode(item)
        return out + b"\x00\x00\x09"
    if isinstance(value, list):
        return b"\x0a" + struct.pack(">I", len(value)) + b"".join(amf_encode(v) for v in value)
    raise TypeError(value)


def amf_decode(data, at=0):
    marker = data[at]
    at += 1
    if marker == 0x00:
        return struct.unpack_from(">d", data, at)[0], at + 8
    if marker == 0x01:
        return data[at] != 0, at + 1
    if marker == 0x02:
        (n,) = struct.unpack_from(">H", data, at)
        return data[at + 2:at + 2 + n].decode("utf-8"), at + 2 + n
    if marker == 0x05:
        return None, at
    if marker == 0x06:
        return UNDEFINED, at
    if marker in (0x03, 0x08):
        if marker == 0x08:
            at += 4
        result = {}
        while True:
            (n,) = struct.unpack_from(">H", data, at)
            name = data[at + 2:at + 2 + n].decode("utf-8")
            at += 2 + n
            if n == 0 and data[at] == 0x09:
                return result, at + 1
            result[name], at = amf_decode(data, at)
    if marker == 0x0A:
        (count,) = struct.unpack_from(">I", data, at)
        at += 4
        items = []
        for _ in range(count):
            item, at = amf_decode(data, at)
            items.append(item)
        return items, at
    raise ValueError("marker %d" % marker)


def amf_decode_all(data):
    values, at = [], 0
    while at < len(data):
        value, at = amf_decode(data, at)
        values.append(value)
    return values


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""
        self.chunk_size = 128
        self.out_chunk_size = 128
        self.streams = {}

    def read(self, n):
        while len(self.buffer) < n:
            more = self.sock.recv(65536)
            if not more:
                raise EOFError
            self.buffer += more
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def message(self):
        """The next whole message: (type, stream id, payload)."""
        while True:
            first = self.read(1)[0]
            fmt, csid = first >> 6, first & 0x3F
            if csid == 0:
                csid = 64 + self.read(1)[0]
            elif csid == 1:
                low, high = self.read(2)
                csid = 64 + low + high * 256
            state = self.streams.setdefault(csid, {"ts": 0, "length": 0, "type": 0, "sid": 0, "data": b""})
            if fmt <= 2:
                stamp = int.from_bytes(self.read(3), "big")
                if fmt <= 1:
                    state["length"] = int.from_bytes(self.read(3), "big")
                    state["type"] = self.read(1)[0]
                    if fmt == 0:
                        state["sid"] = int.from_bytes(self.read(4), "little")
                if stamp == 0xFFFFFF:
                    self.read(4)
            want = min(self.chunk_size, state["length"] - len(state["data"]))
            state["data"] += self.read(want)
            if len(state["data"]) < state["length"]:
                continue
            kind, sid, payload = state["type"], state["sid"], state["data"]
            state["data"] = b""
            if kind == 1:
                self.chunk_size = struct.unpack(">I", payload[:4])[0] & 0x7FFFFFFF
                continue
            if kind in (3, 5, 6):
                continue
            return kind, sid, payload

    def send(self, kind, payload, csid=3, sid=0, ts=0):
        """One message in chunks of the chunk size this end set (128 bytes unless it set another);
        its time below 2^24 - 1 (no extended time)."""
        out = bytes([csid]) + (ts & 0xFFFFFF).to_bytes(3, "big") + len(payload).to_bytes(3, "big") + bytes([kind])
        out += sid.to_bytes(4, "little")
        size = self.out_chunk_size
        for at in range(0, len(payload), size):
            if at:
                out += bytes([0xC0 | csid])
            out += payload[at:at + size]
        self.sock.sendall(out)

    def command(self, *values, sid=0):
        self.send(20, b"".join(amf_encode(v) for v in values), sid=sid)


def handshake(sock, conn):
    c0c1 = conn.read(1537)
    s1 = bytes(4) + bytes(4) + bytes((i * 7) & 0xFF for i in range(1528))
    sock.sendall(b"\x03" + s1 + c0c1[1:])
    conn.read(1536)


def describe(value):
    if isinstance(value, dict):
        value = value.get("code")
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return "null" if value is None else str(value)


REPORTED_COMMANDS = ("_result", "_error", "pause", "pauseRaw", "seek", "seekRaw", "startTransmit", "stopTransmit", "play2")


def record_reply(replies, kind, payload):
    """A command the client sent on stream 1 that answers one of the server's."""
    if kind not in (17, 20):
        return
    if kind == 17:
        # An AMF3 command is one zero byte, then the AMF0 values.
        if not payload or payload[0] != 0:
            replies.append("17 malformed")
            return
        payload = payload[1:]
    values = amf_decode_all(payload)
    if not values or values[0] not in REPORTED_COMMANDS:
        return
    detail = values[3] if len(values) > 3 else None
    if values[0] == "play2" and isinstance(detail, dict):
        detail = detail.get("offset")
    replies.append("%d %s %s %s" % (kind, values[0], describe(values[1]), describe(detail)))


def serve_stream_call(conn, replies, buffer_lengths, name, transaction, args):
    if name == "createStream":
        conn.command("_result", transaction, None, 1)
        return
    if name in ("replies", "bufferLengths"):
        said = replies if name == "replies" else buffer_lengths
        conn.command("_result", transaction, None, "; ".join(said) if said else "none")
        return
    kind = int(args[0])
    values = [transaction if value == "$" else value for value in args[1:]]
    if kind == 4:
        event, stream = int(values[0]), int(values[1])
        payload = struct.pack(">HI", event, stream)
        if len(values) > 2:
            payload += struct.pack(">I", int(values[2]))
        conn.send(4, payload, csid=2, sid=0)
        return
    if kind in (8, 9):
        data = bytes.fromhex(values[1]) if len(values) > 1 else b""
        conn.send(kind, data, csid=4 if kind == 8 else 6, sid=1, ts=min(int(values[0]), 0xFFFFFE))
        return
    body = b"".join(amf_encode(v) for v in values)
    if kind in (15, 18, 50):
        # A data message: its name and values, with AMF3's leading zero byte for kind 15.
        conn.send(kind, (b"\x00" if kind == 15 else b"") + body, csid=5, sid=1)
        return
    if kind == 20:
        conn.send(20, body, csid=8, sid=1)
    else:
        conn.send(17, (b"\x00" if kind == 17 else b"\x01") + body, csid=8, sid=1)


def serve(mode, sock):
    conn = Connection(sock)
    if mode == "garbage":
        conn.read(1537)
        sock.sendall(b"\x09" + bytes(3072))
        return
    handshake(sock, conn)
    if mode.startswith("chunksize="):
        size, _, csid = mode.split("=", 1)[1].partition("@")
        conn.send(1, struct.pack(">I", int(size)), csid=int(csid or 2))
        if 0 < int(size) <= 0x7FFFFFFF:
            conn.out_chunk_size = int(size)
        mode = "accept"
    pongs = []
    answers = {}
    replies = []
    buffer_lengths = []
    while True:
        kind, sid, payload = conn.message()
        if sid == 1 and mode == "stream":
            record_reply(replies, kind, payload)
            continue
        if kind == 4:
            event, stamp = struct.unpack(">HI", payload[:6])
            if event == 7:
                pongs.append(stamp)
            if event == 3 and len(payload) == 10:
                buffer_lengths.append("%d %d" % (stamp, struct.unpack(">I", payload[6:10])[0]))
            continue
        if kind not in (17, 20):
            continue
        values = amf_decode_all(payload[1:] if kind == 17 else payload)
        name, transaction, args = values[0], values[1], values[3:]
        if name in ("_result", "_error"):
            detail = args[0] if args else None
            if isinstance(detail, dict):
                detail = detail.get("code")
            if isinstance(detail, float) and detail.is_integer():
                detail = int(detail)
            answers[int(transaction)] = "%d %s %s" % (transaction, name, detail)
            continue
        if mode == "stream" and name in ("createStream", "inject", "replies", "bufferLengths"):
            serve_stream_call(conn, replies, buffer_lengths, name, transaction, args)
            continue
        if name == "connect":
            if mode == "silent":
                return
            if mode == "reject":
                conn.command("_error", transaction, None,
                             {"level": "error", "code": "NetConnection.Connect.Rejected", "description": "go away"})
                return
            encoding = values[2].get("objectEncoding", 0) if isinstance(values[2], dict) else 0
            conn.command("_result", transaction, {"capabilities": 31},
                         {"level": "status", "code": "NetConnection.Connect.Success", "objectEncoding": encoding,
                          "description": "args=%d" % len(args)})
            if mode == "stream":
                continue
            conn.send(4, struct.pack(">H", 6), csid=2)
            conn.send(4, struct.pack(">HI", 6, 0x01020304), csid=2)
            conn.command("serverHello", 0, None, "hi", 42)
            conn.command("serverAdd", 7, None, 2, 3)
            conn.command("a/b", 8, None)
        elif name == "echo":
            conn.command("_result", transaction, None, *args)
        elif name == "fail":
            conn.command("_error", transaction, None, {"level": "error", "code": "Call.Failed"})
        elif name == "whoami":
            text = "pong " + ",".join(str(stamp) for stamp in pongs) if pongs else "no pong"
            text += "".join("; " + answers[key] for key in sorted(answers))
            conn.command("_result", transaction, None, text)


def main():
    mode = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    listener.settimeout(30)
    sock, _ = listener.accept()
    sock.settimeout(30)
    try:
        serve(mode, sock)
    except (EOFError, OSError, socket.timeout):
        pass
    sock.close()


if __name__ == "__main__":
    main()
