#!/usr/bin/env python3
"""Reads the file the FileStream writing test leaves and prints its values as one JSON line.

The file holds, in order: in big-endian order a boolean, a byte, a short, an int, an unsigned
int, a float, a double, a string with its 16-bit length and the bytes of a string of 6 bytes;
then in little-endian order an int and a double; then two AMF3 values (an integer and a
string) as writeObject writes them.

    python3 file_stream_output.py FILE
"""
import json
import struct
import sys


def read_amf3_u29(data, at):
    value = 0
    for index in range(4):
        byte = data[at]
        at += 1
        if index == 3:
            return (value << 8) | byte, at
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, at
    return value, at


def read_amf3(data, at):
    marker = data[at]
    at += 1
    if marker == 0x04:
        return read_amf3_u29(data, at)
    if marker == 0x06:
        header, at = read_amf3_u29(data, at)
        length = header >> 1
        return data[at:at + length].decode("utf-8"), at + length
    raise ValueError("marker %d is not read here" % marker)


def main():
    data = open(sys.argv[1], "rb").read()
    values = list(struct.unpack_from(">?bhiIfd", data, 0))
    at = struct.calcsize(">?bhiIfd")
    (length,) = struct.unpack_from(">H", data, at)
    at += 2
    values.append(data[at:at + length].decode("utf-8"))
    at += length
    values.append(data[at:at + 6].decode("utf-8"))
    at += 6
    values.extend(struct.unpack_from("<id", data, at))
    at += struct.calcsize("<id")
    for _ in range(2):
        value, at = read_amf3(data, at)
        values.append(value)
    values.append(len(data) - at)
    print(json.dumps(values, ensure_ascii=False))


if __name__ == "__main__":
    main()
