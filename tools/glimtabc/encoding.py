"""Primitive encodings of the block format: u8, u30/u32, s32, s24, d64 and strings."""

import struct

from .errors import ToolError

U32_MAX = 0xFFFFFFFF


class ByteWriter:
    def __init__(self):
        self.data = bytearray()

    def u8(self, value):
        if not 0 <= value <= 0xFF:
            raise ToolError(f"byte value {value} out of range")
        self.data.append(value)

    def u30(self, value):
        """Variable-length unsigned integer, 7 bits per byte, least significant group first."""
        if not 0 <= value <= U32_MAX:
            raise ToolError(f"unsigned value {value} does not fit in 32 bits")
        while True:
            byte = value & 0x7F
            value >>= 7
            if value:
                self.data.append(byte | 0x80)
            else:
                self.data.append(byte)
                return

    def s32(self, value):
        """Signed 32-bit integer, written as the variable-length form of its two's complement."""
        if not -0x80000000 <= value <= 0x7FFFFFFF:
            raise ToolError(f"signed value {value} does not fit in 32 bits")
        self.u30(value & U32_MAX)

    def s24(self, value):
        if not -0x800000 <= value <= 0x7FFFFF:
            raise ToolError(f"branch offset {value} does not fit in 24 bits")
        self.data += (value & 0xFFFFFF).to_bytes(3, "little")

    def d64(self, bits):
        """A double given by its 64 raw bits, so that NaN payloads and -0 survive."""
        self.data += bits.to_bytes(8, "little")

    def string(self, raw):
        self.u30(len(raw))
        self.data += raw

    def raw(self, data):
        self.data += data


class ByteReader:
    def __init__(self, data, pos=0, end=None):
        self.data = data
        self.pos = pos
        self.end = len(data) if end is None else end

    def error(self, what):
        return ToolError(f"{what} at offset {self.pos} runs past the end of the block")

    def at_end(self):
        return self.pos >= self.end

    def u8(self):
        if self.pos >= self.end:
            raise self.error("byte")
        value = self.data[self.pos]
        self.pos += 1
        return value

    def s8(self):
        value = self.u8()
        return value - 0x100 if value >= 0x80 else value

    def u30(self):
        start = self.pos
        value = 0
        for shift in range(0, 35, 7):
            if self.pos >= self.end:
                self.pos = start
                raise self.error("variable-length integer")
            byte = self.data[self.pos]
            self.pos += 1
            value |= (byte & 0x7F) << shift
            if not byte & 0x80 or shift == 28:
                break
        return value & U32_MAX

    def s32(self):
        value = self.u30()
        return value - 0x100000000 if value & 0x80000000 else value

    def s24(self):
        if self.pos + 3 > self.end:
            raise self.error("branch offset")
        value = int.from_bytes(self.data[self.pos:self.pos + 3], "little")
        self.pos += 3
        return value - 0x1000000 if value & 0x800000 else value

    def d64(self):
        if self.pos + 8 > self.end:
            raise self.error("double")
        bits = int.from_bytes(self.data[self.pos:self.pos + 8], "little")
        self.pos += 8
        return bits

    def bytes(self, count):
        if self.pos + count > self.end:
            raise self.error(f"{count} bytes")
        value = bytes(self.data[self.pos:self.pos + count])
        self.pos += count
        return value

    def string(self):
        return self.bytes(self.u30())


def double_to_bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def bits_to_double(bits):
    return struct.unpack("<d", bits.to_bytes(8, "little"))[0]
