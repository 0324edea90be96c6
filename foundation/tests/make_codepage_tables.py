#!/usr/bin/env python3
"""Writes CodePageTables.inc: expected code-page and UTF conversions, made with Python's codecs.

Run from this folder: python3 make_codepage_tables.py
"""

import codecs

# Windows code page -> Python codec.
CODE_PAGES = [
    (1252, "cp1252"), (10000, "mac_roman"), (932, "cp932"), (936, "gbk"), (949, "cp949"), (950, "cp950"),
    (51932, "euc_jp"), (51949, "euc_kr"), (54936, "gb18030"), (51936, "gb2312"), (1361, "johab"),
    (50220, "iso2022_jp"), (50225, "iso2022_kr"), (20866, "koi8_r"), (28592, "iso8859_2"), (1251, "cp1251"), (437, "cp437"),
    (37, "cp037"), (874, "cp874"),
]

# Single-byte code pages whose every byte is checked.
SINGLE_BYTE = [(1252, "cp1252"), (10000, "mac_roman"), (20866, "koi8_r"), (1251, "cp1251"), (437, "cp437"),
               (37, "cp037"), (28592, "iso8859_2")]

SAMPLES = [
    "Hello, world",
    "caf\u00e9 \u20ac 5",
    "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8",
    "\u4e2d\u6587\u5b57\u7b26",
    "\u7e41\u9ad4\u4e2d\u6587",
    "\ud55c\uad6d\uc5b4",
    "\u03a9\u2248\u00e7\u221a",
    "emoji \U0001F600 end",
    "\uff76\uff80\uff76\uff85",
    "\u0416\u0443\u043a",
    "\u017d\u0161\u0107",
    "\u2460\u3231\u7e8a\u2252\u2170",
    "\u00a7\u00b1\u00d7\u00f7\u3000\u3001",
    "lone \ud800x",
]


def raw_question_marks(error):
    # The conversion writes the byte 0x3F for each missing character, even where "?" has another byte
    # (EBCDIC); Python's "replace" would write the code page's own question mark.
    return b"?" * (error.end - error.start), error.end


codecs.register_error("rawquestion", raw_question_marks)


def in_eten_extension(encoded):
    # Python's cp950 also covers the ETEN extension rows 0xC6A1-0xC8FE (kana, Cyrillic); Windows code page
    # 950 maps those bytes to private-use characters instead, so such characters count as missing.
    return len(encoded) == 2 and 0xC6A1 <= int.from_bytes(encoded, "big") <= 0xC8FE


def ibm_extension_of(encoded):
    # Windows code page 932 writes the characters that appear twice, as NEC-selected IBM extensions
    # (0xED40-0xEEFC) and as IBM extensions (0xFA40-0xFC4B), with the IBM code; Python's cp932 writes the
    # NEC-selected one.
    if len(encoded) != 2 or not 0xED40 <= int.from_bytes(encoded, "big") <= 0xEEFC:
        return encoded
    char = encoded.decode("cp932")
    for code in range(0xFA40, 0xFC4C):
        try:
            if code.to_bytes(2, "big").decode("cp932") == char:
                return code.to_bytes(2, "big")
        except UnicodeDecodeError:
            pass
    return encoded


def encode(code_page, codec, text):
    """The bytes of text in the Windows code page, b"?" for each character it lacks."""
    if code_page == 37:
        return text.encode(codec, "rawquestion")
    out = b""
    for char in text:
        if code_page == 936 and char == "\u20ac":
            out += b"\x80"  # Windows code page 936 has the euro sign at 0x80; Python's gbk does not.
            continue
        encoded = char.encode(codec, "replace")
        if code_page == 950 and in_eten_extension(encoded):
            encoded = b"?"
        if code_page == 932:
            encoded = ibm_extension_of(encoded)
        out += encoded
    if codec == "iso2022_kr":
        # The converter writes the designation sequence once, at the start of every text; Python writes it
        # before the first Korean character.
        return b"\x1b$)C" + text.encode(codec, "replace").replace(b"\x1b$)C", b"")
    if codec.startswith("iso2022"):
        return text.encode(codec, "replace")
    return out


def decode(code_page, codec, data):
    if code_page == 936:
        return "\u20ac".join(part.decode(codec) for part in data.split(b"\x80"))
    return data.decode(codec)


def units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


def c_units(values):
    return 'u"' + "".join("\\x%04x" % u for u in values) + '"'


def c_bytes(data):
    return '"' + "".join("\\%03o" % b for b in data) + '"'


def main():
    out = ["// Made by make_codepage_tables.py from Python's codecs; do not edit.", ""]
    out.append("// UTF-16 text, the code page, and its bytes with \"?\" for characters the code page lacks.")
    out.append("const CodePageCase kEncodeCases[] = {")
    decode_rows = []
    for code_page, codec in CODE_PAGES:
        for sample in SAMPLES:
            encoded = encode(code_page, codec, sample)
            out.append("    { %d, %s, %s }," % (code_page, c_units(units(sample)), c_bytes(encoded)))
            try:
                decoded = decode(code_page, codec, encoded)
            except UnicodeDecodeError:
                continue
            decode_rows.append("    { %d, %s, %s }," % (code_page, c_units(units(decoded)), c_bytes(encoded)))
    out.append("};")
    out.append("")
    out.append("// Bytes of a code page and the UTF-16 text they decode to.")
    out.append("const CodePageCase kDecodeCases[] = {")
    out.extend(decode_rows)
    out.append("};")
    out.append("")
    out.append("// Every byte of single-byte code pages; 0xFFFF where the code page defines none.")
    out.append("const SingleByteTable kSingleByteTables[] = {")
    for code_page, codec in SINGLE_BYTE:
        values = []
        for byte in range(256):
            try:
                values.append(ord(bytes([byte]).decode(codec)))
            except UnicodeDecodeError:
                values.append(0xFFFF)
        rows = ["        " + ", ".join("0x%04x" % v for v in values[i:i + 16]) + "," for i in range(0, 256, 16)]
        out.append("    { %d, {" % code_page)
        out.extend(rows)
        out.append("    } },")
    out.append("};")
    out.append("")
    out.append("// Valid UTF-16 text and its UTF-8 form.")
    out.append("const UTFCase kUTFCases[] = {")
    for sample in SAMPLES[:-1] + ["\U00010000\U0010FFFF", "\u07ff\u0800\uffff", ""]:
        out.append("    { %s, %s }," % (c_units(units(sample)), c_bytes(sample.encode("utf-8"))))
    out.append("};")
    with open("CodePageTables.inc", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
