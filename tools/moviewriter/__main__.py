"""Command line: python3 -m moviewriter <command> ...

  make   movie source -> movie file (plain, zlib or LZMA)
  dump   movie file -> its header and tags as text
"""

import argparse
import os
import sys

from .errors import SourceError
from .reader import dump
from .writer import MovieWriter


def main(argv=None):
    parser = argparse.ArgumentParser(prog="moviewriter")
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("make", help="movie source to movie file")
    make.add_argument("source")
    make.add_argument("-o", "--out", required=True)
    make.add_argument("--compression", choices=["none", "zlib", "lzma"])
    make.add_argument("--version", type=int, help="the header's version byte")
    make.add_argument("--search", action="append", default=[], help="folder of files the source names")
    show = commands.add_parser("dump", help="header and tags of a movie file")
    show.add_argument("movie")
    args = parser.parse_args(argv)
    try:
        if args.command == "make":
            with open(args.source, encoding="utf-8") as f:
                text = f.read()
            writer = MovieWriter([os.path.dirname(os.path.abspath(args.source))] + args.search)
            data = writer.movie(text, args.source, args.compression, args.version)
            directory = os.path.dirname(args.out)
            if directory:
                os.makedirs(directory, exist_ok=True)
            with open(args.out, "wb") as f:
                f.write(data)
        else:
            with open(args.movie, "rb") as f:
                print(dump(f.read()))
    except SourceError as error:
        print(error, file=sys.stderr)
        return 1
    except OSError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
