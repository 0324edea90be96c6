#!/usr/bin/env python3
"""Writes the seeds of legacy_remote_shared_object_fuzzer: shared-object messages (type 19
payloads) of each event a server sends, as the message format lays them out.

    make_remote_shared_object_seeds.py FOLDER
"""
import os
import struct
import sys

CHANGE, SUCCESS, SEND, STATUS, CLEAR, REMOVE, USE_SUCCESS = 4, 5, 6, 7, 8, 9, 11


def short_string(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def amf_string(text):
    return b"\x02" + short_string(text)


def amf_number(value):
    return b"\x00" + struct.pack(">d", value)


def message(events, name="room", version=1, flags=0):
    out = short_string(name) + struct.pack(">III", version, flags, 0)
    for kind, data in events:
        out += bytes([kind]) + struct.pack(">I", len(data)) + data
    return out


SEEDS = {
    "use_success": message([(USE_SUCCESS, b""), (CLEAR, b"")]),
    "changes": message([(CHANGE, short_string("count") + amf_number(5)),
                        (CHANGE, short_string("name") + amf_string("copper")),
                        (CHANGE, short_string("nested") + b"\x03" + short_string("a") + amf_number(1) + b"\x00\x00\x09")]),
    "success": message([(SUCCESS, short_string("count") + short_string("name")), (SUCCESS, b"")]),
    "status": message([(STATUS, short_string("Lab.Custom") + short_string("error"))]),
    "send": message([(SEND, amf_string("greet") + amf_string("hello") + amf_number(2))]),
    "remove": message([(CHANGE, short_string("gone") + amf_number(1)), (REMOVE, short_string("gone")),
                       (REMOVE, short_string("never"))]),
    "cut": message([(CHANGE, short_string("cut") + amf_string("never"))])[:-3],
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
