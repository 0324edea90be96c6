#!/usr/bin/env python3
"""Checks that the root README's map names every top-level folder and that its rows are true.

The map is the table under "## Map" in README.md: subsystem | folder | state | entry file |
README. Refused:
  - a top-level folder of the tree (not hidden, not a build folder) that no row's folder is in;
  - a row whose state is not one of STATES;
  - a row not marked "not started" whose folder, entry file or README does not exist;
  - a row marked "not started" whose folder exists (its state, entry file and README are due).

    python3 tools/checks/check_readme_map.py [repository root]

Prints each refusal with the line to add or change, and exits 1 when there is one.
"""
import os
import re
import sys

STATES = ("wired into the player", "standalone", "not started")
ROW_TEMPLATE = "| <what it is> | `%s` | <wired into the player, standalone or not started> | `<first file to read>` | `%sREADME.md` |"
IGNORED = {"build", "node_modules"}
CODE = re.compile(r"`([^`]*)`")


def map_rows(text):
    """(line number, [cells]) of each row of the table under "## Map"."""
    rows = []
    inside = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("## "):
            inside = line.strip() == "## Map"
            continue
        if not inside or not line.startswith("|"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 5 or cells[0] in ("subsystem", "---") or set(cells[0]) <= set("-"):
            continue
        rows.append((number, cells))
    return rows


def code_of(cell):
    found = CODE.findall(cell)
    return found[0] if found else ""


def top_level_folders(root):
    return sorted(name for name in os.listdir(root)
                  if os.path.isdir(os.path.join(root, name)) and not name.startswith(".")
                  and name not in IGNORED and not name.startswith("build"))


def refusals(root, readme_text=None, folders=None):
    if readme_text is None:
        with open(os.path.join(root, "README.md"), encoding="utf-8") as readme:
            readme_text = readme.read()
    rows = map_rows(readme_text)
    found = []
    named = set()
    for number, cells in rows:
        folder, state, entry, readme = code_of(cells[1]), cells[2], code_of(cells[3]), code_of(cells[4])
        where = "README.md:%d" % number
        if not folder:
            found.append((where, "the row names no folder (in backticks, ending in /)"))
            continue
        named.add(folder.split("/")[0])
        if state not in STATES:
            found.append((where, "state %r is none of: %s" % (state, ", ".join(STATES))))
            continue
        exists = os.path.isdir(os.path.join(root, folder))
        if state == "not started":
            if exists:
                found.append((where, "%s exists: give its row its state (wired into the player or standalone), "
                              "its entry file and its README" % folder))
            continue
        if not exists:
            found.append((where, "%s does not exist (a folder yet to be written is \"not started\")" % folder))
        for path in (entry, readme):
            if path and not os.path.exists(os.path.join(root, path)):
                found.append((where, "%s does not exist" % path))
    for name in folders if folders is not None else top_level_folders(root):
        if name not in named:
            found.append(("README.md", "the map names no folder under %s/: add a row under \"## Map\":\n    %s"
                          % (name, ROW_TEMPLATE % (name + "/", name + "/"))))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found = refusals(os.path.abspath(root))
    for where, why in found:
        print("%s: %s" % (where, why))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
