# The Socket echo benchmark's peers on the loopback.
#   socket_echo.py serve               an echo server on a free port: prints the port and its
#                                      process id, echoes every connection until the client
#                                      closes; ends after a minute without a client
#   socket_echo.py asyncio PORT BYTES CHUNK WINDOW
#                                      asyncio's client doing what the benchmark's Socket does:
#                                      BYTES sent in writes of CHUNK, at most WINDOW bytes
#                                      unanswered, all read back; prints the seconds it took
import asyncio
import os
import socket
import sys
import threading
import time


def serve():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    server.settimeout(60)
    print(server.getsockname()[1], os.getpid(), flush=True)

    def echo(client):
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            while True:
                data = client.recv(262144)
                if not data:
                    break
                client.sendall(data)
        except OSError:
            pass
        client.close()

    try:
        while True:
            client, _ = server.accept()
            threading.Thread(target=echo, args=(client,), daemon=True).start()
    except socket.timeout:
        pass


async def client(port, total, chunk, window):
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    payload = bytes(range(256)) * (chunk // 256 + 1)
    payload = payload[:chunk]
    start = time.perf_counter()
    sent = received = 0
    while received < total:
        while sent < total and sent - received < window:
            writer.write(payload[: min(chunk, total - sent)])
            sent += min(chunk, total - sent)
        await writer.drain()
        data = await reader.read(262144)
        if not data:
            break
        received += len(data)
    elapsed = time.perf_counter() - start
    writer.close()
    print("%.6f %d" % (elapsed, received), flush=True)


if sys.argv[1] == "serve":
    serve()
else:
    asyncio.run(client(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])))
