#!/usr/bin/env python3
"""The library symbols of a movie with classes, as a table: one row per class bound by the
movie's symbol-class tags, with what the code relies on of its symbol.

    library_symbols.py MOVIE                 prints the table
    library_symbols.py MOVIE --write TABLE   writes it (the committed table of required symbols)
    library_symbols.py MOVIE --check TABLE   fails naming every row of TABLE the movie does not
                                             have as it stands (the movie may have more classes)

A row is `class|kind|frames|labels|children`: a sprite's frame count, its frame labels in order
and the names of the children its timeline places (sorted); a sound's sample count, rate and
format; a font (named after itself) whether it carries a font file.
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))

from moviewriter.reader import decompress, read_rect, read_tags  # noqa: E402
from moviewriter.tags import TAG  # noqa: E402

SOUND_RATES = {0: "5", 1: "11", 2: "22", 3: "44"}


class Bits:
    def __init__(self, data, pos):
        self.data, self.bit = data, pos * 8

    def read(self, count, signed=False):
        value = 0
        for _ in range(count):
            value = value << 1 | (self.data[self.bit >> 3] >> (7 - (self.bit & 7))) & 1
            self.bit += 1
        if signed and count and value >> (count - 1):
            value -= 1 << count
        return value

    def aligned(self):
        return (self.bit + 7) >> 3


def skip_matrix(data, pos):
    bits = Bits(data, pos)
    for _ in range(2):
        if bits.read(1):
            n = bits.read(5)
            bits.read(2 * n)
    n = bits.read(5)
    bits.read(2 * n)
    return bits.aligned()


def skip_cxform(data, pos):
    bits = Bits(data, pos)
    has_add, has_mult = bits.read(1), bits.read(1)
    n = bits.read(4)
    bits.read(n * 4 * (has_add + has_mult))
    return bits.aligned()


def placed_name(body, version):
    """The instance name a PlaceObject2 or PlaceObject3 body gives, or None."""
    flags = body[0]
    pos = 3
    if version == 3:
        pos = 4
        if body[1] & 0x08:
            pos = body.index(b"\0", pos) + 1
    if flags & 0x02:
        pos += 2
    if flags & 0x04:
        pos = skip_matrix(body, pos)
    if flags & 0x08:
        pos = skip_cxform(body, pos)
    if flags & 0x10:
        pos += 2
    if not flags & 0x20:
        return None
    return body[pos:body.index(b"\0", pos)].decode("utf-8")


def sprite_row(data, start, end):
    frames, labels, children = 0, [], set()
    for code, body_start, body_end in read_tags(data, start + 4, end):
        body = data[body_start:body_end]
        if code == TAG.ShowFrame:
            frames += 1
        elif code == TAG.FrameLabel:
            labels.append(body.split(b"\0")[0].decode("utf-8"))
        elif code in (TAG.PlaceObject2, TAG.PlaceObject3):
            name = placed_name(body, 2 if code == TAG.PlaceObject2 else 3)
            if name:
                children.add(name)
    return "sprite", str(frames), ",".join(labels), ",".join(sorted(children))


def characters(data):
    """Each character's row by id, and the classes in the order the movie binds them."""
    rect, pos = read_rect(data, 8)
    rows, classes = {}, []
    for code, start, end in read_tags(data, pos + 4, len(data)):
        body = data[start:end]
        if code == TAG.DefineSprite:
            rows[struct.unpack_from("<H", body)[0]] = sprite_row(data, start, end)
        elif code == TAG.DefineSound:
            ident, flags, samples = struct.unpack_from("<HBI", body)
            form = f"format{flags >> 4}{' 16bit' if flags & 2 else ''}{' stereo' if flags & 1 else ''}"
            rows[ident] = ("sound", str(samples), SOUND_RATES[flags >> 2 & 3], form)
        elif code == TAG.DefineFont4:
            name = body[3:body.index(b"\0", 3)].decode("utf-8")
            # A font is no class: its row is named after the font.
            classes.append((name, struct.unpack_from("<H", body)[0]))
            rows[classes[-1][1]] = ("font", "", "", "file" if body[2] & 0x04 else "")
        elif code in (TAG.DefineButton, TAG.DefineButton2):
            rows[struct.unpack_from("<H", body)[0]] = ("button", "", "", "")
        elif code == TAG.SymbolClass:
            count = struct.unpack_from("<H", body)[0]
            at = 2
            for _ in range(count):
                ident = struct.unpack_from("<H", body, at)[0]
                name_end = body.index(b"\0", at + 2)
                classes.append((body[at + 2:name_end].decode("utf-8"), ident))
                at = name_end + 1
    return rows, classes


def table(movie_path):
    with open(movie_path, "rb") as movie:
        data = decompress(movie.read())
    rows, classes = characters(data)
    lines = []
    for name, ident in classes:
        if ident == 0:
            continue
        lines.append("|".join((name,) + rows.get(ident, ("missing", "", "", ""))))
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("movie")
    parser.add_argument("--write")
    parser.add_argument("--check")
    args = parser.parse_args(argv)
    lines = table(args.movie)
    if args.write:
        with open(args.write, "w", encoding="utf-8") as out:
            out.write("# class|kind|frames or samples|labels, rate or name|children or format\n")
            out.write("\n".join(lines) + "\n")
        return 0
    if args.check:
        have = set(lines)
        by_class = {line.split("|")[0]: line for line in lines}
        failures = []
        with open(args.check, encoding="utf-8") as required:
            for line in required:
                line = line.rstrip("\n")
                if not line or line.startswith("#") or line in have:
                    continue
                name = line.split("|")[0]
                failures.append(f"required: {line}\n   movie: {by_class.get(name, '(no such class)')}")
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
