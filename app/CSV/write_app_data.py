#!/usr/bin/env python3
"""Writes the laboratory's data files into its application folder with CR record ends.

    python3 app/CSV/write_app_data.py DESTINATION SOURCE...

Each SOURCE file (LF or CR LF record ends, as kept in the repository) is written under
DESTINATION with the same name, every record ending with a lone CR, as the application reads
them. The files are read and written as bytes, so their text passes unchanged.
"""
import os
import sys


def main(argv):
    if len(argv) >= 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) < 3:
        print("write_app_data.py: give a destination folder and the files to write", file=sys.stderr)
        return 2
    destination = argv[1]
    os.makedirs(destination, exist_ok=True)
    for source in argv[2:]:
        try:
            with open(source, "rb") as f:
                data = f.read()
        except OSError as error:
            print(f"write_app_data.py: cannot read {source}: {error.strerror}", file=sys.stderr)
            return 1
        data = data.replace(b"\r\n", b"\r").replace(b"\n", b"\r")
        target = os.path.join(destination, os.path.basename(source))
        # Written beside the target and renamed, so a stopped build never leaves half a file.
        with open(target + ".part", "wb") as f:
            f.write(data)
        os.replace(target + ".part", target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
