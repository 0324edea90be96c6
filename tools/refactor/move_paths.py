#!/usr/bin/env python3
"""Moves files and folders of the tree and rewrites every mention of their old paths.

    python3 tools/refactor/move_paths.py MOVES [tree]          move, then rewrite
    python3 tools/refactor/move_paths.py --rewrite-only [tree] rewrite with every table in moves/

MOVES is a table of lines "old new" (paths from the repository root; a folder ends in "/").
Each file or folder is moved with `git mv`, so that git's rename detection carries edits made
elsewhere over to the new place; then every tracked text file (sources, build files, scripts,
READMEs) has the old paths replaced by the new ones. Longer paths are replaced first, and a path
is replaced only where it does not continue another path ("xplayer/A.h" and "a/player/A.h" stay,
"${ROOT}/player/A.h" changes).

A branch that adds code written against the old places runs it with --rewrite-only after merging
main: every table under tools/refactor/moves/ is applied to the branch's files, in name order.
Idempotent.
"""
import os
import re
import subprocess
import sys

TEXT_SUFFIXES = (".h", ".cpp", ".c", ".inc", ".def", ".gs", ".txt", ".cmake", ".md", ".py", ".sh",
                 ".mvs", ".abcs", ".json", ".in", ".js")
HERE = os.path.dirname(os.path.abspath(__file__))


def read_table(path):
    moves = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            old, new = line.split()
            moves.append((old, new))
    return moves


def tracked_files(tree):
    out = subprocess.run(["git", "-C", tree, "ls-files", "-z"], check=True, capture_output=True).stdout
    return [name for name in out.decode().split("\0") if name]


def pattern_of(moves):
    # A path starts at the beginning of a word that is no continuation of another path; a file
    # path ends where no path character follows, a folder's where its name ends.
    alternatives = []
    for old, _new in sorted(moves, key=lambda move: -len(move[0])):
        if old.endswith("/"):
            alternatives.append(re.escape(old.rstrip("/")) + r"(?![\w.-])")
        else:
            alternatives.append(re.escape(old) + r"(?![\w./-])")
    return re.compile(r"(?<![\w.-])(?<![\w.-]/)(" + "|".join(alternatives) + ")")


def rewrite(tree, moves):
    if not moves:
        return 0
    table = {old.rstrip("/"): new.rstrip("/") for old, new in moves}
    pattern = pattern_of(moves)
    changed = 0
    for name in tracked_files(tree):
        if not name.endswith(TEXT_SUFFIXES) and os.path.basename(name) != "CMakeLists.txt":
            continue
        if name.startswith("tools/refactor/moves/"):
            continue
        path = os.path.join(tree, name)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="surrogateescape") as source:
            text = source.read()
        result = pattern.sub(lambda match: table[match.group(1)], text)
        if result != text:
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as source:
                source.write(result)
            changed += 1
    return changed


def move(tree, moves):
    for old, new in moves:
        source = os.path.join(tree, old.rstrip("/"))
        target = os.path.join(tree, new.rstrip("/"))
        if not os.path.exists(source):
            if os.path.exists(target):
                continue
            sys.exit("move_paths: %s does not exist" % old)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        subprocess.run(["git", "-C", tree, "mv", old.rstrip("/"), new.rstrip("/")], check=True)


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) >= 2 else 2
    if argv[1] == "--rewrite-only":
        tree = os.path.abspath(argv[2] if len(argv) > 2 else ".")
        folder = os.path.join(HERE, "moves")
        total = 0
        for name in sorted(os.listdir(folder)):
            if name.endswith(".txt"):
                total += rewrite(tree, read_table(os.path.join(folder, name)))
        print("move_paths: %d files rewritten" % total)
        return 0
    tree = os.path.abspath(argv[2] if len(argv) > 2 else ".")
    moves = read_table(argv[1])
    move(tree, moves)
    print("move_paths: %d files rewritten" % rewrite(tree, moves))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
