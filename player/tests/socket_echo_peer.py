# An echo peer on a free loopback port for the socket tests: prints its port and process ID,
# then echoes what its client sends until the client closes. "close-after N" closes a
# connection after N bytes. It gives up after a few seconds without a client.
import os
import socket
import sys

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.bind(("127.0.0.1", 0))
server.listen(4)
server.settimeout(10)
print(server.getsockname()[1], os.getpid(), flush=True)
close_after = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[1] == "close-after" else None
try:
    client, _ = server.accept()
except socket.timeout:
    sys.exit(0)
client.settimeout(10)
seen = 0
try:
    while True:
        data = client.recv(65536)
        if not data:
            break
        client.sendall(data)
        seen += len(data)
        if close_after is not None and seen >= close_after:
            break
except socket.timeout:
    pass
client.close()
server.close()
