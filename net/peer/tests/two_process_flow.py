#!/usr/bin/env python3
"""A flow between two processes through a UDP relay that drops and reorders on a seed.

Starts a receiving endpoint, a relay (udp_relay.py) in front of it and a sending endpoint that
writes messages of 0 B to 1 MB to the relay's port (the endpoint program is
net_peer_flow_endpoint, see its source). Every reliable message must arrive once, in order,
with the SHA-256 digest computed here from the same pattern; the sender must see its flow
complete and the receiver the flow's end.

    python3 two_process_flow.py ENDPOINT_PROGRAM [SEED [LOSS [REORDER]]]
"""
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [0, 1, 1163, 1164, 1165, 5000, 65536, 1 << 20, 3, 200000, 0, 77777]
TIME_LIMIT = 300


def patterned(index, size):
    return bytes((i * 31 + index * 17 + (i >> 8)) & 0xFF for i in range(size))


def first_line(process, prefix):
    line = process.stdout.readline().split()
    if not line or line[0] != prefix:
        raise SystemExit(f"expected '{prefix} ...', read {line}")
    return line[1:]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    loss = float(sys.argv[3]) if len(sys.argv) > 3 else 0.05
    reorder = float(sys.argv[4]) if len(sys.argv) > 4 else 0.1
    started = []
    try:
        receiver = subprocess.Popen([program, "receive", str(seed)], stdout=subprocess.PIPE, text=True)
        started.append(receiver)
        port, peer_id = first_line(receiver, "ready")
        relay = subprocess.Popen([sys.executable, os.path.join(HERE, "udp_relay.py"), port, str(seed), str(loss), str(reorder)],
                                 stdout=subprocess.PIPE, text=True)
        started.append(relay)
        (relay_port,) = first_line(relay, "relay")
        sender = subprocess.Popen([program, "send", str(seed + 1), relay_port, peer_id] + [str(s) for s in SIZES],
                                  stdout=subprocess.PIPE, text=True)
        started.append(sender)
        sent, _ = sender.communicate(timeout=TIME_LIMIT)
        received, _ = receiver.communicate(timeout=TIME_LIMIT)
    finally:
        for process in started:
            if process.poll() is None:
                process.kill()
                process.wait()

    expected = [f"message {size} {hashlib.sha256(patterned(k, size)).hexdigest()}" for k, size in enumerate(SIZES)]
    failures = []
    if sender.returncode != 0 or sent.split() != ["complete"]:
        failures.append(f"sender: status {sender.returncode}, output {sent!r}")
    lines = received.splitlines()
    if receiver.returncode != 0 or lines[-1:] != ["ended"]:
        failures.append(f"receiver: status {receiver.returncode}, last line {lines[-1:]}")
    messages = [line for line in lines if line.startswith("message ")]
    if messages != expected:
        for k in range(max(len(messages), len(expected))):
            got = messages[k] if k < len(messages) else "nothing"
            wanted = expected[k] if k < len(expected) else "nothing"
            if got != wanted:
                failures.append(f"message {k}: received {got}, sent {wanted}")
    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(SIZES)} messages arrived once, in order, intact (seed {seed}, loss {loss}, reorder {reorder})")


if __name__ == "__main__":
    main()
