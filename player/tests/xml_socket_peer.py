# A zero-terminated message peer for the XML socket tests, on asyncio: prints its port, then
# for its n-th client sends the chunks of the n-th scenario named on the command line, each
# chunk as a write of its own a little after the last, so that they arrive apart. Then it
# answers every zero-terminated message the client sends with the hex of that message's bytes
# (the zero included), itself zero-terminated. It ends once every scenario's client has gone,
# or after a few seconds.
import asyncio
import sys

SCENARIOS = {
    "split": [b"<a>sp", b"li", b"t</a>\x00"],
    "doubled": [b"<m>1</m>\x00<m>2</m>\x00"],
    "bom": [b"\xef\xbb\xbf<b>\xc3\xa9</b>\x00"],
    "utf16": [b"\xff\xfeA\x00"],
    "empty": [b"\x00\x00"],
    "stale": [b"<one/>\x00<sta", b"le"],
    "fresh": [b"<two/>\x00"],
    "huge": [b"x" * (16 * 1024 * 1024 + 1)],
    "quiet": [],
}

scenarios = sys.argv[1:]
clients = 0
active = 0
finished = None


async def serve(reader, writer):
    global clients, active
    active += 1
    name = scenarios[clients] if clients < len(scenarios) else "quiet"
    clients += 1
    for chunk in SCENARIOS[name]:
        await asyncio.sleep(0.05)
        writer.write(chunk)
        await writer.drain()
    pending = b""
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            pending += data
            while b"\x00" in pending:
                message, pending = pending.split(b"\x00", 1)
                writer.write((message + b"\x00").hex().encode() + b"\x00")
                await writer.drain()
    except ConnectionError:
        pass
    writer.close()
    active -= 1
    if clients >= len(scenarios) and active == 0:
        finished.set()


async def main():
    global finished
    finished = asyncio.Event()
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        await asyncio.wait_for(finished.wait(), 10)
    except asyncio.TimeoutError:
        pass
    server.close()


asyncio.run(main())
