#!/usr/bin/python3
"""Writes the seeds of text_fields_html_fuzzer (html_seeds: two setting bytes, then the HTML)
and text_fields_record_fuzzer (record_seeds: a font-table byte, then an edit-text record).

Run: /usr/bin/python3 make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

HTML = {
    "styled": (0x61, 0x10, '<p align="center"><font face="DejaVu Sans" size="24">Hello <b>bold</b> <i>world</i></font></p>'
               '<p class="note">a <span class="x">span</span> <a href="http://a/?x=1&amp;y=&quot;2&quot;" target="_b">'
               'link</a></p><li>one</li><li>two</li><textformat indent="20" leading="4" tabstops="10,20">t\tab</textformat>'),
    "entities": (0x03, 0x00, "&lt;&gt;&amp;&quot;&apos;&#65;&#x3042;&nbsp;&unknown; <br/><br>x<p>y</P><img src='a.png' "
                 "width='10' height='10' align='right'>after"),
    "malformed": (0x22, 0x7F, '<p align=center<font size=+3 color=#FF00><b><i><u>unclosed <font face="a,b,_sans" '
                  'letterspacing="-2" kerning="1">x</p></b></font>< / p><<>>&amp'),
    "images": (0x53, 0x20, '<img src="Star" id="s" hspace="4" vspace="2">first words beside a symbol <img src="b.png" '
               'width="40" height="30" align="right" checkpolicyfile="true">more words <img src="c" align="right" '
               'width="99999999" height="-5">and <a href="x"><img src="" id="linked" width="5" height="5"></a>end'),
}

# Flag word bits of an edit-text record.
HAS_FONT, HAS_MAX, HAS_COLOR, MULTILINE, WORD_WRAP, HAS_TEXT, HTML_FLAG = 0x1, 0x2, 0x4, 0x20, 0x40, 0x80, 0x200
HAS_LAYOUT, AUTO_SIZE, HAS_FONT_CLASS, BORDER = 0x2000, 0x4000, 0x8000, 0x800


def record(flags, font=None, font_class=None, color=None, max_length=None, layout=None, variable="", text=None):
    out = struct.pack("<H", flags)
    if flags & HAS_FONT:
        out += struct.pack("<HH", *font)
    elif flags & HAS_FONT_CLASS:
        out += font_class.encode() + b"\0" + struct.pack("<H", 240)
    if flags & HAS_COLOR:
        out += bytes(color)
    if flags & HAS_MAX:
        out += struct.pack("<H", max_length)
    if flags & HAS_LAYOUT:
        out += struct.pack("<BHHhh", *layout)
    out += variable.encode() + b"\0"
    if flags & HAS_TEXT:
        out += text.encode() + b"\0"
    return out


RECORDS = {
    "plain": (0x05, record(HAS_FONT | HAS_COLOR | MULTILINE | WORD_WRAP | HAS_TEXT | HAS_LAYOUT, font=(1, 240),
                           color=(0x11, 0x22, 0x33, 0xFF), layout=(2, 40, 40, 20, 2), variable="v",
                           text="plain text\rsecond line")),
    "html": (0x03, record(HAS_FONT | HTML_FLAG | HAS_TEXT | HAS_MAX | BORDER | AUTO_SIZE, font=(2, 480), max_length=12,
                          text="<p><b>bold</b> <font size='30'>big</font></p>")),
    "font_class": (0x06, record(HAS_FONT_CLASS | HAS_TEXT | MULTILINE, font_class="EmbeddedSans", text="class font")),
}


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    write(os.path.join(HERE, "html_seeds"), {name: bytes([a, b]) + html.encode() for name, (a, b, html) in HTML.items()})
    write(os.path.join(HERE, "record_seeds"), {name: bytes([choice]) + rec for name, (choice, rec) in RECORDS.items()})


if __name__ == "__main__":
    main()
