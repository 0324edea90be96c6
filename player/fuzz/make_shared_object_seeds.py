#!/usr/bin/python3
"""Writes the seeds of player_shared_object_fuzzer: runs of shared-object messages, each a type
byte (odd: type 16, even: type 19), a u16 length and the payload, written with the message
writer of the tests' shared-object server (net/connections/tests/shared_object_peer.py).

    make_shared_object_seeds.py [FOLDER]    default: shared_object_seeds beside this script
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net", "connections", "tests"))
from rtmp_peer import amf_encode  # noqa: E402
from shared_object_peer import (CHANGE, CLEAR, REMOVE, SEND, STATUS, SUCCESS, USE_SUCCESS,  # noqa: E402
                                encode_message, short_string)


def run(*messages):
    out = b""
    for amf3, events in messages:
        payload = encode_message("room", 1, 0, events, amf3)
        out += bytes([1 if amf3 else 0]) + struct.pack(">H", len(payload)) + payload
    return out


USE = (True, [(USE_SUCCESS, b"")])
AMF3_STRING = b"\x11\x06\x07abc"
AMF3_OBJECT = b"\x11\x0a\x0b\x01\x03a\x04\x05\x01"
SEEDS = {
    "use_and_state": run((True, [(USE_SUCCESS, b""), (CLEAR, b""), (CHANGE, short_string("a") + AMF3_STRING)])),
    "amf0_changes": run(USE, (False, [(CHANGE, short_string("n") + amf_encode(2.5)),
                                      (CHANGE, short_string("o") + amf_encode({"x": [1, "two", None]}))])),
    "object_value": run(USE, (True, [(CHANGE, short_string("obj") + AMF3_OBJECT)])),
    "acknowledged": run(USE, (True, [(SUCCESS, short_string("a") + short_string("b")), (SUCCESS, b"")])),
    "removal_and_clear": run(USE, (True, [(CHANGE, short_string("a") + AMF3_STRING), (REMOVE, short_string("a")),
                                          (CLEAR, b"")])),
    "status_and_call": run(USE, (False, [(STATUS, short_string("SharedObject.Custom") + short_string("error")),
                                         (SEND, amf_encode("greet") + amf_encode("hi") + amf_encode(1))])),
    "before_use": run((True, [(CHANGE, short_string("early") + AMF3_STRING), (USE_SUCCESS, b"")])),
    "cut_short": run(USE, (True, [(CHANGE, short_string("a") + AMF3_STRING)]))[:-2],
    "unknown_events": run(USE, (True, [(42, b"xyz"), (0, b""), (255, b"\x00" * 8)])),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "shared_object_seeds")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
