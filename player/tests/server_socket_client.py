# A client for the server socket tests: connects to the loopback port given, sends the text
# given, and prints what comes back until as many bytes as it sent arrived (or a few seconds
# passed without any).
import socket
import sys

port = int(sys.argv[1])
message = sys.argv[2].encode()
client = socket.create_connection(("127.0.0.1", port), timeout=10)
client.sendall(message)
received = b""
try:
    while len(received) < len(message):
        data = client.recv(65536)
        if not data:
            break
        received += data
except socket.timeout:
    pass
client.close()
print(received.decode(errors="replace"), flush=True)
