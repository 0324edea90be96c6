"""Reads any movie file back: header, frame header and every tag, for debugging."""

import lzma
import struct
import zlib

from .errors import SourceError
from .tags import NAMES, TAG

TAG_NAMES = NAMES

# Tags that define a character: the dump shows their character id.
CHARACTER_TAGS = {TAG.DefineShape, TAG.DefineShape2, TAG.DefineShape3, TAG.DefineShape4,
                  TAG.DefineMorphShape, TAG.DefineMorphShape2, TAG.DefineBitsJpeg, TAG.DefineBitsLossless,
                  TAG.DefineBitsJpeg2, TAG.DefineBitsJpeg3, TAG.DefineBitsLossless2, TAG.DefineBitsJpeg4,
                  TAG.DefineButton, TAG.DefineButton2, TAG.DefineFont, TAG.DefineFont2, TAG.DefineFont3,
                  TAG.DefineFont4, TAG.DefineText, TAG.DefineText2, TAG.DefineEditText, TAG.DefineSound,
                  TAG.DefineLoadedSound, TAG.DefineVideoStream, TAG.DefineBinaryData, TAG.DefineSprite}



def decompress(data):
    """The uncompressed movie (header signature 'F') of any movie file."""
    if len(data) < 8 or data[1:3] != b"TK" or data[0:1] not in b"FCZ":
        raise SourceError("not a movie: bad signature")
    length = struct.unpack_from("<I", data, 4)[0]
    kind = data[0:1]
    if kind == b"F":
        return data
    if kind == b"C":
        body = zlib.decompress(data[8:])
    else:
        if len(data) < 17:
            raise SourceError("LZMA movie shorter than its container header")
        properties = data[12:17]
        alone = properties + struct.pack("<q", -1) + data[17:]
        body = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE).decompress(alone)
    if 8 + len(body) != length:
        raise SourceError(f"declared length {length}, decompressed {8 + len(body)}")
    return b"F" + data[1:8] + body


def read_rect(data, pos):
    bits = data[pos] >> 3
    total = 5 + 4 * bits
    value = int.from_bytes(data[pos:pos + (total + 7) // 8], "big")
    size = (total + 7) // 8
    value >>= size * 8 - total
    fields = []
    for i in range(4):
        field = (value >> ((3 - i) * bits)) & ((1 << bits) - 1) if bits else 0
        if bits and field >> (bits - 1):
            field -= 1 << bits
        fields.append(field)
    return fields, pos + size


def read_tags(data, pos, end):
    """(code, body start, body end) of each tag up to the End tag or the end."""
    while pos + 2 <= end:
        word = struct.unpack_from("<H", data, pos)[0]
        start = pos
        pos += 2
        code, length = word >> 6, word & 0x3F
        if length == 0x3F:
            if pos + 4 > end:
                raise SourceError(f"tag at {start}: long length cut short")
            length = struct.unpack_from("<i", data, pos)[0]
            pos += 4
        if length < 0 or pos + length > end:
            raise SourceError(f"tag {code} at {start}: length {length} passes the end")
        yield code, pos, pos + length
        pos += length
        if code == TAG.End:
            return


def describe(code, data, start, end):
    body = data[start:end]
    if code in CHARACTER_TAGS:
        return f"id={struct.unpack_from('<H', body)[0]}" if len(body) >= 2 else ""
    if code == TAG.FrameLabel:
        return repr(body.split(b"\0")[0].decode("utf-8", "replace"))
    if code == TAG.FileAttributes and len(body) >= 4:
        return f"flags=0x{struct.unpack_from('<I', body)[0]:x}"
    if code == TAG.SymbolClass and len(body) >= 2:
        count = struct.unpack_from("<H", body)[0]
        pos, entries = 2, []
        for _ in range(count):
            character = struct.unpack_from("<H", body, pos)[0]
            name_end = body.index(b"\0", pos + 2)
            entries.append(f"{character}={body[pos + 2:name_end].decode('utf-8', 'replace')}")
            pos = name_end + 1
        return " ".join(entries)
    if code in (TAG.PlaceObject2, TAG.PlaceObject3, TAG.PlaceObject4) and len(body) >= 3:
        flags = body[0] if code == TAG.PlaceObject2 else body[0] | body[1] << 8
        depth_at = 1 if code == TAG.PlaceObject2 else 2
        return f"flags=0x{flags:x} depth={struct.unpack_from('<H', body, depth_at)[0]}"
    if code == TAG.RemoveObject2 and len(body) >= 2:
        return f"depth={struct.unpack_from('<H', body)[0]}"
    return ""


def dump_tags(data, start, end, indent, lines):
    frame = 0
    for code, body_start, body_end in read_tags(data, start, end):
        name = TAG_NAMES.get(code, f"Tag{code}")
        detail = describe(code, data, body_start, body_end)
        lines.append(f"{indent}{body_start:8d} {name}({code}) length={body_end - body_start}"
                     + (f" {detail}" if detail else ""))
        if code == TAG.ShowFrame:
            frame += 1
            lines.append(f"{indent}         -- frame {frame} ends")
        if code == TAG.DefineSprite and body_end - body_start >= 4:
            dump_tags(data, body_start + 4, body_end, indent + "    ", lines)


def dump(raw):
    data = decompress(raw)
    version = data[3]
    length = struct.unpack_from("<I", data, 4)[0]
    rect, pos = read_rect(data, 8)
    rate, count = struct.unpack_from("<HH", data, pos)
    lines = [
        f"signature {raw[0:3].decode('latin-1')} version {version} length {length} (file {len(raw)} bytes)",
        f"frame rect {rect} rate {rate / 256:g} frames {count}",
    ]
    dump_tags(data, pos + 4, len(data), "", lines)
    return "\n".join(lines)
