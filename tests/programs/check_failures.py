#!/usr/bin/env python3
"""Runs the programs a user runs on what they cannot use, as failures.table lists, and checks
that each answers with the listed text (on its output or error output) and exit status.

    check_failures.py --table failures.table --program NAME=PATH... --bundle-script make_bundle.py

The fixtures are made in a temporary folder: a one-frame movie of 32 x 24 pixels written
here byte by byte, the same movie cut short, a text file, an empty file, a folder, and an
application bundle around the cut movie.
"""

import argparse
import os
import shlex
import struct
import subprocess
import sys
import tempfile


def one_frame_movie():
    """An uncompressed movie of version 10: a 32 x 24 stage, 24 frames a second, one frame."""
    # The stage rectangle: 5 bits for the field width (11), then xmin, xmax, ymin, ymax in twips.
    bits = format(11, "05b") + "".join(format(v, "011b") for v in (0, 640, 0, 480))
    bits += "0" * (-len(bits) % 8)
    rect = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    body = rect + struct.pack("<HH", 24 << 8, 1)
    body += struct.pack("<H", 1 << 6)      # show the frame
    body += struct.pack("<H", 0)           # end
    # A background colour tag before the frame, so the file is not only a header.
    colour = struct.pack("<H", (9 << 6) | 3) + bytes((0x20, 0x40, 0x80))
    body = body[:len(rect) + 4] + colour + body[len(rect) + 4:]
    return b"FTK" + bytes((10,)) + struct.pack("<I", 8 + len(body)) + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--program", action="append", default=[])
    parser.add_argument("--bundle-script", required=True)
    args = parser.parse_args()
    programs = dict(entry.split("=", 1) for entry in args.program)

    failures = 0
    rows = 0
    with tempfile.TemporaryDirectory() as work:
        movie = one_frame_movie()
        files = {
            "movie": os.path.join(work, "movie.zkt"),
            "truncated": os.path.join(work, "truncated.zkt"),
            "text": os.path.join(work, "notes.txt"),
            "empty": os.path.join(work, "empty.zkt"),
            "folder": os.path.join(work, "folder"),
            "missing": os.path.join(work, "missing.zkt"),
            "bundle_truncated": os.path.join(work, "Truncated.app"),
        }
        with open(files["movie"], "wb") as out:
            out.write(movie)
        with open(files["truncated"], "wb") as out:
            out.write(movie[:20])
        with open(files["text"], "w") as out:
            out.write("these are notes, not a movie\n")
        open(files["empty"], "wb").close()
        os.mkdir(files["folder"])
        subprocess.run([sys.executable, args.bundle_script, files["truncated"], files["bundle_truncated"]],
                       check=True, stdout=subprocess.DEVNULL)

        with open(args.table) as table:
            lines = [line.rstrip("\n") for line in table if line.strip() and not line.startswith("#")]
        for number, line in enumerate(lines, 1):
            # An optional fifth column is a text the output must not hold.
            program, arguments, expected, status, *absent = line.split("\t")
            frames = os.path.join(work, "frames-%d" % number)
            values = dict(files, frames=frames)
            absent = [text.format(**values) for text in absent]
            argv = [programs[program]] + [word.format(**values) for word in shlex.split(arguments)]
            expected = expected.format(**values)
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
            run = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 timeout=60, env=env)
            output = run.stdout.decode("utf-8", "replace")
            rows += 1
            present = [text for text in absent if text in output]
            if run.returncode != int(status) or expected not in output or present:
                failures += 1
                print("FAIL %s %s: status %d (expected %s), output:\n%s\nexpected to hold: %s%s\n"
                      % (program, arguments, run.returncode, status, output, expected,
                         "".join("\nexpected not to hold: %s" % text for text in present)))
    print("%d passed, %d failed" % (rows - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
