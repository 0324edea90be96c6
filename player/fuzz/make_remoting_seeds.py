#!/usr/bin/python3
"""Writes the seeds of player_remoting_fuzzer: gateway answer envelopes (big endian; strings a
u16 length and the bytes): version u16, header count u16, headers (name, must-understand u8,
u32 length, AMF0 value), body count u16, bodies (target, response path, u32 length, AMF0
value), written with the envelope writer of the tests' gateway (player/tests/remoting_gateway.py).

    make_remoting_seeds.py [FOLDER]    default: remoting_seeds beside this script
"""
import os
import sys

# The envelope and AMF0 writers of the tests' gateway, which answers with the same wire format.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from remoting_gateway import envelope  # noqa: E402


ERROR = {"level": "error", "code": "Gateway.Refused", "description": "no"}
SEEDS = {
    "results": envelope(3, [], [("/1/onResult", 42), ("/2/onResult", "two")]),
    "statuses": envelope(3, [], [("/1/onStatus", ERROR), ("/2/onStatus", ERROR), ("/3/onStatus", ERROR)]),
    "client_call": envelope(3, [], [("m", [1, 2]), ("onStatus", {"level": "status", "code": "Told"})]),
    "must_understand": envelope(3, [("Unknown", 1, "x"), ("m", 1, True)], [("/1/onResult", None)]),
    "gateway_headers": envelope(3, [("AppendToGatewayUrl", 0, "?s=1"), ("ReplaceGatewayUrl", 0, "/moved"),
                                    ("RequestPersistentHeader", 0, {"name": "Credentials", "mustUnderstand": False,
                                                                    "data": {"userid": "u"}})], []),
    "bad_version": envelope(4, [], [("/1/onResult", 1)]),
    "truncated": envelope(3, [], [("/1/onResult", "a long text cut short")])[:-6],
    "deep_path": envelope(3, [], [("/a/b/1/onError", ERROR), ("/0/onResult", 0), ("//onResult", 1), ("", 2)]),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "remoting_seeds")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
