#!/usr/bin/env python3
"""Members of one group in processes of their own, on the loopback interface.

Starts three member processes (net_peer_group_member, see its source) on one serverless group
specifier that announces members by IP multicast. They must find each other by those
announcements alone and each become the others' neighbour; a post from the first reaches each
other member exactly once and never comes back to its sender; objects the second has are
replicated to the third, byte for byte.

Meanwhile a socket joined to the group's address hears every datagram, and Python's
`cryptography` opens them with keys made from the specifier as this system makes them (AES-128
from SHA-256 of the specifier's hashed prefix, CBC under a zero IV; the first 8 bytes of an
HMAC-SHA-256 keyed by the prefix's text over the ciphertext): each must carry a valid trailer
and announce the member that sent it, from that member's port, and every member must be heard.

Exits 0 when all holds, 77 when this host cannot loop IP multicast back on its loopback
interface, 1 otherwise.

    python3 group_processes.py MEMBER_PROGRAM
"""
import hashlib
import hmac
import queue
import socket
import struct
import subprocess
import sys
import threading
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

GROUP_ADDRESS = "239.255.82.11"
MEMBERS = 3
STEP_LIMIT = 30
ANNOUNCEMENT, ANSWER_REQUEST = 0x1A, 0x2A
OBJECTS = range(0, 5)
SKIPPED = 77


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Listener:
    """A socket joined to the group's address on the loopback interface, read on a thread."""

    def __init__(self, port):
        self.heard = []
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        self.socket.bind(("", port))
        join = socket.inet_aton(GROUP_ADDRESS) + socket.inet_aton("0.0.0.0") + struct.pack("=i", socket.if_nametoindex("lo"))
        self.socket.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, join)
        self.socket.settimeout(0.1)
        self.running = True
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while self.running:
            try:
                data, source = self.socket.recvfrom(9000)
            except socket.timeout:
                continue
            except OSError:
                return
            self.heard.append((source[1], data))

    def close(self):
        self.running = False
        self.thread.join(timeout=5)
        self.socket.close()


class Member:
    """A member process; its lines are read on a thread into a queue."""

    def __init__(self, program, port):
        self.process = subprocess.Popen([program, str(port)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self.read, daemon=True).start()
        words = self.expect(lambda line: line.startswith("member "))
        self.peer_id, self.port = words[1], int(words[2])
        words = self.expect(lambda line: line.startswith("specifier "))
        self.specifier, self.prefix_length = words[1], int(words[2])

    def read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def expect(self, wanted, limit=STEP_LIMIT):
        """The words of the first line since the last call that satisfies wanted."""
        end = time.monotonic() + limit
        for line in self.seen:
            if wanted(line):
                self.seen.remove(line)
                return line.split()
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=0.05)
            except queue.Empty:
                continue
            if wanted(line):
                return line.split()
            self.seen.append(line)
        raise SystemExit(f"member {self.port}: nothing satisfied the wait; lines: {self.seen}")

    def drain(self, seconds):
        """Every line that arrives within the time, kept for later waits too."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                self.seen.append(self.lines.get(timeout=0.05))
            except queue.Empty:
                pass
        return list(self.seen)

    def tell(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            try:
                self.tell("quit")
                self.process.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def read_vlu(data, at):
    n = 0
    while True:
        byte = data[at]
        at += 1
        n = n << 7 | (byte & 0x7F)
        if byte < 0x80:
            return n, at


def options(plaintext):
    """The (type, value) options of a plaintext; zero bytes are empty options (the padding)."""
    found, at = [], 0
    while at < len(plaintext):
        length, at = read_vlu(plaintext, at)
        if length == 0:
            continue
        body_end = at + length
        kind, at = read_vlu(plaintext, at)
        found.append((kind, plaintext[at:body_end]))
        at = body_end
    return found


def open_datagram(prefix, datagram):
    """The plaintext of a datagram whose trailer checks, else None."""
    if len(datagram) < 8 or (len(datagram) - 8) % 16:
        return None
    ciphertext, trailer = datagram[:-8], datagram[-8:]
    if not hmac.compare_digest(hmac.new(prefix, ciphertext, hashlib.sha256).digest()[:8], trailer):
        return None
    key = hashlib.sha256(prefix).digest()[:16]
    decryptor = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).decryptor()
    return decryptor.update(ciphertext) + decryptor.finalize()


def check_datagrams(heard, members):
    prefix = members[0].specifier[:members[0].prefix_length].encode()
    by_id = {bytes.fromhex(m.peer_id): m for m in members}
    announced = set()
    for source_port, datagram in heard:
        plaintext = open_datagram(prefix, datagram)
        if plaintext is None:
            raise SystemExit(f"a datagram from port {source_port} fails its trailer: {datagram.hex()}")
        found = options(plaintext)
        kinds = [kind for kind, _ in found]
        if kinds not in ([ANNOUNCEMENT], [ANNOUNCEMENT, ANSWER_REQUEST]):
            raise SystemExit(f"a datagram from port {source_port} holds {found}")
        member = by_id.get(found[0][1])
        if member is None or member.port != source_port:
            raise SystemExit(f"port {source_port} announced {found[0][1].hex()}, not its own member")
        if len(found) == 2 and found[1][1]:
            raise SystemExit("the answer request carries a value")
        announced.add(member.port)
        # A forged trailer is refused as the system refuses it.
        forged = datagram[:-1] + bytes([datagram[-1] ^ 1])
        if open_datagram(prefix, forged) is not None:
            raise SystemExit("a datagram with a changed trailer opened")
    if announced != {m.port for m in members}:
        raise SystemExit(f"announcements heard from {sorted(announced)}, members on {[m.port for m in members]}")
    return len(heard)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    port = free_udp_port()
    try:
        listener = Listener(port)
    except OSError as error:
        print(f"skipped: this host cannot join IPv4 multicast groups on the loopback interface ({error})")
        return SKIPPED
    members = []
    try:
        for _ in range(MEMBERS):
            members.append(Member(sys.argv[1], port))
            # Each member's first announcements ask for answers; one at a time they are told apart.
            members[-1].expect(lambda line: line == "joined")
        end = time.monotonic() + 3
        while not listener.heard and time.monotonic() < end:
            time.sleep(0.05)
        if not listener.heard:
            print("skipped: multicast is not looped back on this host")
            return SKIPPED
        # Every member becomes the neighbour of every other, found by the announcements alone.
        for member in members:
            for other in members:
                if other is not member:
                    member.expect(lambda line, other=other: line == f"neighbor {other.peer_id}")

        # A post reaches every other member once and does not come back.
        post = "a post from the first member".encode().hex()
        members[0].tell(f"post {post}")
        for member in members[1:]:
            member.expect(lambda line: line == f"posted {post}")
        for member in members:
            copies = sum(1 for line in member.drain(1.0) if line == f"posted {post}")
            if copies != 0:
                raise SystemExit(f"member {member.port} got the post {copies} more times")

        # The third member wants the objects the second has: each is asked for and arrives whole.
        members[1].tell(f"have {OBJECTS.start} {OBJECTS.stop - 1}")
        members[2].tell(f"want {OBJECTS.start} {OBJECTS.stop - 1}")
        for index in OBJECTS:
            expected = f"object {index}".encode().hex()
            members[2].expect(lambda line, index=index, expected=expected: line == f"fetched {index} {expected}")
        requested = {int(line.split()[1]) for line in members[1].drain(0.5) if line.startswith("request ")}
        if requested != set(OBJECTS):
            raise SystemExit(f"the second member was asked for {sorted(requested)}")
        if any(line.startswith("fetched ") for line in members[0].drain(0.1) + members[1].drain(0.1)):
            raise SystemExit("a member that wanted nothing was sent objects")
    finally:
        codes = [member.stop() for member in members]
        listener.close()
    if any(codes):
        raise SystemExit(f"members ended with {codes}")
    count = check_datagrams(listener.heard, members)
    print(f"{MEMBERS} members found each other, posted and replicated; {count} datagrams checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
