# A socket policy server on a free port of a loopback address for the socket policy tests:
#   socket_policy_server.py ADDRESS[:PORT] MODE [ARGUMENTS] [--tls CERTIFICATE]
# (a given port is taken as it is, for a server on a second loopback address at another one's port)
# prints its port and its process id, then answers each connection that sends exactly "<policy-file-request/>" and
# its NUL byte as the mode says:
#   grant DOMAIN PORTS   a policy granting DOMAIN the ports (the "to-ports" text)
#   silent               reads the request and never answers
#   big                  an answer of more than 20480 bytes without a NUL byte
#   not-policy           an answer whose first element is no policy
#   tls-required         a policy that asks for its TLS form
#   echo-grant DOMAIN    the target server itself: the request is answered with a policy granting
#                        DOMAIN this port, any other first bytes are echoed until the client closes
#   echo                 echoes everything, the request included
#   tls-only DOMAIN PORTS  over a plain connection the policy that asks for its TLS form, over TLS
#                        a policy granting DOMAIN the ports
# With --tls, a connection whose first byte opens a TLS handshake is served over TLS with
# CERTIFICATE.pem and CERTIFICATE.key; other connections stay plain.
# It serves connections until none came for a few seconds.
import os
import socket
import ssl
import sys
import threading

REQUEST = b"<policy-file-request/>\0"

argv = sys.argv[1:]
tls = None
if "--tls" in argv:
    at = argv.index("--tls")
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(argv[at + 1] + ".pem", argv[at + 1] + ".key")
    del argv[at:at + 2]
address, _, wanted = argv[0].partition(":")
mode = argv[1]
arguments = argv[2:]
if not address.startswith("127."):
    sys.exit("only loopback addresses are served")
server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.bind((address, int(wanted) if wanted else 0))
server.listen(8)
server.settimeout(8)
port = server.getsockname()[1]
print(port, os.getpid(), flush=True)


def policy(domain, ports, extra=""):
    return ('<?xml version="1.0"?><cross-domain-policy>%s<allow-access-from domain="%s" to-ports="%s"/>'
            "</cross-domain-policy>" % (extra, domain, ports)).encode() + b"\0"


def read_exactly(client, count):
    data = b""
    while len(data) < count:
        chunk = client.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def serve(client):
    client.settimeout(8)
    secure = False
    try:
        if tls is not None and client.recv(1, socket.MSG_PEEK) == b"\x16":
            client = tls.wrap_socket(client, server_side=True)
            secure = True
        first = read_exactly(client, len(REQUEST))
        if mode in ("echo-grant", "echo"):
            if first == REQUEST and mode == "echo-grant":
                client.sendall(policy(arguments[0], str(port)))
                return
            data = first
            while data:
                client.sendall(data)
                data = client.recv(65536)
            return
        if first != REQUEST:
            return
        if mode == "grant":
            client.sendall(policy(arguments[0], arguments[1]))
        elif mode == "silent":
            client.recv(1)
        elif mode == "big":
            client.sendall(b"<cross-domain-policy>" + b" " * 21000)
            client.recv(1)
        elif mode == "not-policy":
            client.sendall(b"<html><body>no policy here</body></html>\0")
        elif mode == "tls-required" or (mode == "tls-only" and not secure):
            client.sendall(b"<cross-domain-policy><tls-required/></cross-domain-policy>\0")
        elif mode == "tls-only":
            client.sendall(policy(arguments[0], arguments[1]))
    except OSError:
        pass
    finally:
        client.close()


try:
    while True:
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()
except socket.timeout:
    pass
server.close()
