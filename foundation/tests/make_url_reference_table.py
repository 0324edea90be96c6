#!/usr/bin/env python3
"""Writes URLReferenceTable.inc: references read against base URLs, resolved by Python's
urllib.parse.urljoin (RFC 3986 rules), for the URL reference tests."""
import os
import urllib.parse

# Application URLs resolve like any hierarchical scheme.
for scheme in ("app", "app-storage"):
    urllib.parse.uses_relative.append(scheme)

RFC_BASE = "http://a/b/c/d;p?q"
RFC_REFERENCES = [
    "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x", "g;x?y#s", "", ".", "./",
    "..", "../", "../g", "../..", "../../", "../../g", "../../../g", "../../../../g", "/./g", "/../g", "g.",
    ".g", "g..", "..g", "./../g", "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x",
    "g?y/../x", "g#s/./x", "g#s/../x", "https://other/x.zkt",
]
CASES = [(RFC_BASE, reference) for reference in RFC_REFERENCES] + [
    ("http://host:8080/dir/parent.zkt", "child.zkt"),
    ("http://host:8080/dir/parent.zkt", "assets/images/a.png?v=2"),
    ("http://host/dir/sub/parent.zkt", "../other/b.zkt"),
    ("https://host/parent.zkt", "/root.png"),
    ("file:///home/user/movies/parent.zkt", "child.zkt"),
    ("file:///home/user/movies/parent.zkt", "../up.png"),
    ("app:/parent.zkt", "child.zkt"),
    ("app:/dir/parent.zkt", "../images/x.png"),
    ("app-storage:/saved/a.bin", "b.bin"),
]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    lines = ["// Made by make_url_reference_table.py: { base, reference, resolved }."]
    for base, reference in CASES:
        resolved = urllib.parse.urljoin(base, reference)
        lines.append("{ %s, %s, %s }," % (quoted(base), quoted(reference), quoted(resolved)))
    with open(os.path.join(here, "URLReferenceTable.inc"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
