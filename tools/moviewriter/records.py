"""Byte and bit encodings of movie records: integers, bit fields, rectangles, matrices,
colour transforms, colours, variable-length integers and tag headers."""

import struct

from .errors import SourceError
from .tags import TAG


def u8(value):
    return struct.pack("<B", value & 0xFF)


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def s16(value):
    return struct.pack("<h", value)


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def encoded_u32(value):
    out = bytearray()
    for _ in range(5):
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)
    return bytes(out)


def string(text):
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if b"\0" in data:
        raise SourceError("a string may not hold a NUL byte")
    return data + b"\0"


def signed_bits_needed(*values):
    """Bits of the smallest two's-complement field that holds every value (at least 1)."""
    bits = 1
    for value in values:
        if value >= 0:
            bits = max(bits, value.bit_length() + 1)
        else:
            bits = max(bits, (~value).bit_length() + 1)
    return bits


def unsigned_bits_needed(*values):
    return max([0] + [value.bit_length() for value in values])


class BitWriter:
    """Bit fields, most significant bit first, padded to whole bytes by flush()."""

    def __init__(self):
        self.data = bytearray()
        self.accumulator = 0
        self.count = 0

    def bits(self, value, width):
        if width == 0:
            return
        if value < 0 or value >= 1 << width:
            raise SourceError(f"{value} does not fit an unsigned field of {width} bits")
        self.accumulator = (self.accumulator << width) | value
        self.count += width
        while self.count >= 8:
            self.count -= 8
            self.data.append((self.accumulator >> self.count) & 0xFF)
        self.accumulator &= (1 << self.count) - 1

    def sbits(self, value, width):
        if width == 0:
            if value:
                raise SourceError(f"{value} does not fit an empty field")
            return
        if not -(1 << (width - 1)) <= value < 1 << (width - 1):
            raise SourceError(f"{value} does not fit a signed field of {width} bits")
        self.bits(value & ((1 << width) - 1), width)

    def flag(self, value):
        self.bits(1 if value else 0, 1)

    def flush(self):
        if self.count:
            self.bits(0, 8 - self.count)

    def raw(self, data):
        """Bytes on a byte boundary."""
        self.flush()
        self.data += data

    def getvalue(self):
        self.flush()
        return bytes(self.data)


def rect(xmin, xmax, ymin, ymax):
    bits = signed_bits_needed(xmin, xmax, ymin, ymax)
    if bits > 31:
        raise SourceError("a rectangle coordinate is out of range")
    out = BitWriter()
    out.bits(bits, 5)
    for value in (xmin, xmax, ymin, ymax):
        out.sbits(value, bits)
    return out.getvalue()


def write_matrix(out, matrix):
    """matrix: (a, b, c, d, tx, ty) with a, b, c, d in 16.16 fixed point and tx, ty in twips."""
    a, b, c, d, tx, ty = matrix

    def pair(first, second, width=None):
        bits = signed_bits_needed(first, second) if width is None else width
        out.bits(bits, 5)
        out.sbits(first, bits)
        out.sbits(second, bits)

    has_scale = a != 0x10000 or d != 0x10000
    out.flag(has_scale)
    if has_scale:
        pair(a, d)
    has_rotate = b != 0 or c != 0
    out.flag(has_rotate)
    if has_rotate:
        pair(b, c)
    pair(tx, ty, None if tx or ty else 0)


IDENTITY = (0x10000, 0, 0, 0x10000, 0, 0)


def matrix(value=IDENTITY):
    out = BitWriter()
    write_matrix(out, value)
    return out.getvalue()


def color_transform(multipliers=None, offsets=None, with_alpha=True):
    """multipliers and offsets: (red, green, blue, alpha) or None; multipliers in 8.8."""
    out = BitWriter()
    out.flag(offsets is not None)
    out.flag(multipliers is not None)
    values = []
    count = 4 if with_alpha else 3
    if multipliers is not None:
        values += list(multipliers[:count])
    if offsets is not None:
        values += list(offsets[:count])
    bits = signed_bits_needed(*values) if values else 1
    out.bits(bits, 4)
    for value in values:
        out.sbits(value, bits)
    return out.getvalue()


def rgb(color):
    return bytes([(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF])


def rgba(color):
    """color: 0xAARRGGBB."""
    return rgb(color) + bytes([(color >> 24) & 0xFF])


# Tags whose consumers expect the long header form whatever their length: bitmap definitions
# anchor their data 8 bytes before the position after the id, and the streaming-sound
# read-ahead starts 6 bytes before a block's body.
LONG_HEADER_TAGS = {TAG.DefineBitsJpeg, TAG.SoundStreamBlock, TAG.DefineBitsLossless, TAG.DefineBitsJpeg2,
                    TAG.DefineBitsJpeg3, TAG.DefineBitsLossless2, TAG.DefineBitsJpeg4}


def tag(code, body, long_form=False):
    if not 0 <= code < 1024:
        raise SourceError(f"tag code {code} is out of range")
    if len(body) < 0x3F and not long_form and code not in LONG_HEADER_TAGS:
        return u16(code << 6 | len(body)) + body
    return u16(code << 6 | 0x3F) + u32(len(body)) + body
