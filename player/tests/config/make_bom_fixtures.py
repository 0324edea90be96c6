"""Writes the same pps.cfg text in each encoding the reader recognises.

Usage: make_bom_fixtures.py <output folder>
"""
import pathlib
import sys

TEXT = "# administrator settings\r\nAutoUpdateInterval = 42\r\nRTMFPTURNProxy = t\u00fbrn.example  \r\n"

FIXTURES = {
    "utf8_bom.cfg": b"\xef\xbb\xbf" + TEXT.encode("utf-8"),
    "utf16le_bom.cfg": b"\xff\xfe" + TEXT.encode("utf-16-le"),
    "utf16be_bom.cfg": b"\xfe\xff" + TEXT.encode("utf-16-be"),
    # No mark: the system's 8-bit code page (Mac OS Roman).
    "mac_roman.cfg": TEXT.encode("mac_roman"),
}


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, data in FIXTURES.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
