#!/usr/bin/env python3
"""A stand-in profiler for the telemetry transport's tests: listens on a free loopback port,
prints the port, accepts one session, and then, by mode:

  commands  waits for the opening records, sends three requests each split over two writes
            (".bufferLength.set" 256, ".metric.disable" ".rend.*", an unknown method), waits for
            their answers and for a ".after" record, and closes;
  late      accepts only after a pause, reads until a ".after" record, and closes;
  gc        waits for the opening records, asks the player for a collection (".player.gc", id 1)
            and for a snapshot (".snapshot.get", id 2), waits for the snapshot's answer (a handled
            collection request has none) and for a ".after" record, and closes;
  movie     waits for the script's metric "custom", sends the script's command "echo" (id 1,
            arguments 5 and "x"), waits for its answer and for the movie's start and frame
            records, and closes;
  input     waits for the spans of the pointer's, the keys' and a gesture's input, for the
            scripts' trace output (".trace") and for the root movie's content version and the
            platform's capabilities (".player.scriptplayerversion", ".platform.capabilities"),
            and closes.
  display   waits for the display's mode and the GL driver's texts (".rend.display.mode",
            ".platform.gpu.kind", ".platform.gpu.vendor", ".platform.gpu.renderer",
            ".platform.gpu.version", ".platform.gpu.shadinglanguageversion") and the size of
            the view (".player.view.resize"), and closes.
  life      waits for the player's ".foreground" and ".visible" values, each false and then
            true (the window minimised, hidden, shown and restored), and closes.
  regions   waits for the regions a movie's renderer and bitmaps report (".rend.update",
            ".rend.update.surface", ".player.bitmapdata", ".rend.bitmapdata.draw" and
            ".rend.bitmapdata.copypixels"), and closes.

Prints one JSON line per record or answer it decoded, then "done". Exits 1 when the session does
not behave within the time allowed.
"""
import asyncio
import json
import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from amf3_decode import Decoder  # noqa: E402


def u29(value):
    if value < 0x80:
        return bytes([value])
    if value < 0x4000:
        return bytes([value >> 7 | 0x80, value & 0x7F])
    if value < 0x200000:
        return bytes([value >> 14 | 0x80, (value >> 7 & 0x7F) | 0x80, value & 0x7F])
    return bytes([value >> 22 | 0x80, (value >> 15 & 0x7F) | 0x80, (value >> 8 & 0x7F) | 0x80, value & 0xFF])


def body(text):
    data = text.encode("utf-8")
    return u29(len(data) << 1 | 1) + data


def encode(value):
    """Values of a request, each string written in full."""
    if value is None:
        return b"\x01"
    if isinstance(value, str):
        return b"\x06" + body(value)
    if isinstance(value, int):
        return b"\x04" + u29(value & 0x1FFFFFFF)
    if isinstance(value, list):
        return b"\x09" + u29(len(value) << 1 | 1) + b"\x01" + b"".join(encode(item) for item in value)
    raise TypeError(value)


def request(method, params, request_id):
    head = b"\x0a" + u29(3 << 4 | 3) + body(".request") + body("method") + body("params") + body("id")
    return head + encode(method) + encode(params) + encode(request_id)


async def serve(mode, server, done):
    loop = asyncio.get_running_loop()
    if mode == "late":
        await asyncio.sleep(0.1)
    client, _ = await loop.sock_accept(server)
    decoder = Decoder(b"")
    seen = []

    async def until(predicate):
        while not predicate():
            data = await loop.sock_recv(client, 65536)
            if not data:
                raise ConnectionError("the session closed")
            for value in decoder.feed(data):
                seen.append(value)
                print(json.dumps(value, sort_keys=True, separators=(",", ":")), flush=True)

    def named(name):
        return lambda: any(isinstance(v, dict) and v.get("name") == name for v in seen)

    await until(named(".tlm.date"))
    if mode == "commands":
        for message in (request(".bufferLength.set", [256], 1), request(".metric.disable", [".rend.*"], 2),
                        request(".no.such.method", [], 3)):
            half = len(message) // 2
            await loop.sock_sendall(client, message[:half])
            await asyncio.sleep(0.02)
            await loop.sock_sendall(client, message[half:])
        answers = lambda: sum(1 for v in seen if isinstance(v, dict) and v.get("$class") == ".response")
        await until(lambda: answers() >= 3)
    if mode == "gc":
        await until(named(".tlm.category.disable"))
        for message in (request(".player.gc", [], 1), request(".snapshot.get", [], 2)):
            await loop.sock_sendall(client, message)
        answers = lambda: sum(1 for v in seen if isinstance(v, dict) and v.get("$class") == ".response")
        await until(lambda: answers() >= 1)
    if mode == "regions":
        wanted = (".rend.update", ".rend.update.surface", ".player.bitmapdata", ".rend.bitmapdata.draw",
                  ".rend.bitmapdata.copypixels")
        await until(lambda: all(named(name)() for name in wanted))
    elif mode == "input":
        wanted = (".player.mouse.down", ".player.mouse.up", ".player.key.down", ".player.key.up",
                  ".player.gesture", ".trace", ".player.scriptplayerversion", ".platform.capabilities")
        await until(lambda: all(named(name)() for name in wanted))
    elif mode == "life":
        def valued(name, value):
            return any(isinstance(v, dict) and v.get("name") == name and v.get("value") is value for v in seen)
        await until(lambda: all(valued(name, value) for name in (".foreground", ".visible") for value in (False, True)))
    elif mode == "display":
        wanted = (".rend.display.mode", ".platform.gpu.kind", ".platform.gpu.vendor", ".platform.gpu.renderer",
                  ".platform.gpu.version", ".platform.gpu.shadinglanguageversion", ".player.view.resize")
        await until(lambda: all(named(name)() for name in wanted))
    elif mode == "movie":
        await until(named("custom"))
        await loop.sock_sendall(client, request("echo", [5, "x"], 1))
        await until(lambda: any(isinstance(v, dict) and v.get("$class") == ".response" for v in seen))
        # The answer can come before the first frame's records on a loaded machine: read on
        # until the movie's start and frames have been seen too.
        wanted = (".zkt.start", ".zkt.name", ".zkt.rate", ".starttimer", ".zkt.frame", ".player.enterframe")
        await until(lambda: all(named(name)() for name in wanted))
    else:
        await until(named(".after"))
    client.close()
    done.set_result(True)


async def main():
    mode = sys.argv[1]
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.setblocking(False)
    print(server.getsockname()[1], flush=True)
    done = asyncio.get_running_loop().create_future()
    try:
        await asyncio.wait_for(serve(mode, server, done), 10)
    except (asyncio.TimeoutError, ConnectionError) as problem:
        print("failed: %r" % problem, flush=True)
        return 1
    finally:
        server.close()
    print("done", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
