#!/usr/bin/env python3
"""Writes MultiByteTable.inc: what URLStream.readMultiByte reads from bytes of a named character
set, made with Python's codecs.

Run from this folder: python3 make_multibyte_table.py
"""

# The name a script gives -> the Python codec of the code page the player's table maps it to.
CHARSETS = [
    ("iso-8859-1", "latin_1"),
    ("Windows-1252", "cp1252"),
    ("shift_jis", "cp932"),
    ("GB2312", "gbk"),
    ("big5", "cp950"),
    ("euc-kr", "euc_kr"),
    ("euc-jp", "euc_jp"),
    ("koi8-r", "koi8_r"),
    ("windows-1251", "cp1251"),
    ("iso-8859-5", "iso8859_5"),
    ("macintosh", "mac_roman"),
    ("utf-8", "utf_8"),
]

SAMPLES = [
    "plain ASCII, 1 + 2",
    "caf\u00e9 na\u00efve \u00bd",
    "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8",
    "\u4e2d\u6587\u5b57\u7b26",
    "\u7e41\u9ad4\u5b57",
    "\ud55c\uad6d\uc5b4 \ubb38\uc7a5",
    "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440",
    "\u20ac 5 \u2014 \u201cquoted\u201d",
]


def in_eten_extension(text, codec):
    # Python's cp950 also covers the ETEN extension rows 0xC6A1-0xC8FE (kana, Cyrillic); Windows code page
    # 950 maps those bytes to private-use characters instead, so such texts are left out.
    if codec != "cp950":
        return False
    for char in text:
        encoded = char.encode(codec)
        if len(encoded) == 2 and 0xC6A1 <= int.from_bytes(encoded, "big") <= 0xC8FE:
            return True
    return False


def c_bytes(data):
    return '"' + "".join("\\%03o" % b for b in data) + '"'


def c_text(text):
    return 'u8"' + "".join(c if c.isascii() and c.isalnum() or c in " ,.+" else "\\u%04x" % ord(c) for c in text) + '"'


def main():
    lines = ["// Made by make_multibyte_table.py from Python's codecs; do not edit.", "",
             "// The character set's name, the bytes, and the text they read as.",
             "const MultiByteCase kMultiByteCases[] = {"]
    for name, codec in CHARSETS:
        for sample in SAMPLES:
            try:
                data = sample.encode(codec)
            except UnicodeEncodeError:
                continue
            if in_eten_extension(sample, codec):
                continue
            lines.append("    { \"%s\", %s, %d, %s }," % (name, c_bytes(data), len(data), c_text(data.decode(codec))))
    lines.append("};")
    with open("MultiByteTable.inc", "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
