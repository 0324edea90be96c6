#!/usr/bin/env python3
"""Checks that each class is defined in the library that declares it.

For every out-of-line member definition in a library's sources (`X::member(` at the start of
a line, or after its return type), the header that declares class X must belong to the same
library. Where several libraries declare a class of that name, the declaring headers that the
source includes decide. The libraries are those of check_layering.py; tests and fuzzers are
programs of their own and are not checked.

    python3 tools/checks/check_class_homes.py [repository root]

Prints each member defined away from its class and exits 1 when there is one.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layering import INCLUDE, LAYERS, SOURCE_SUFFIXES, is_test_source, library_of  # noqa: E402

# A class, struct or union with a body or a base list: `class GLIMT_EXPORT Name final : Base {`.
CLASS_DECLARATION = re.compile(r'^\s*(?:template\s*<[^>]*>\s*)?(?:class|struct|union)\s+(?:\w+\s+)*?(\w+)'
                               r'(?:\s+final)?\s*(?::[^;{]*)?\{', re.MULTILINE)
# A member defined out of line: a line at column 0 (definitions are not indented inside
# namespaces) whose first qualified call shape is Class::member(.
MEMBER_DEFINITION = re.compile(r'^(?![ \t#/])[^;(){}=]*?\b((?:\w+::)+)(~?\w+|operator\s*[^\s(]+)\s*\(', re.MULTILINE)


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda match: "\n" * match.group(0).count("\n"), text, flags=re.DOTALL)
    return re.sub(r'//[^\n]*', '', text)


def sources_of(root, libraries):
    """(path, library, testing) of every source file under the checked libraries."""
    for library in libraries:
        for folder, _dirs, files in os.walk(os.path.join(root, library)):
            for name in files:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                if library_of(path, libraries) == library:
                    yield path, library, is_test_source(path, library)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        return strip_comments(source.read())


def refusals(root):
    libraries = sorted(LAYERS)
    homes = {}
    definitions = []
    for path, library, testing in sources_of(root, libraries):
        if testing:
            continue
        text = read(root, path)
        if path.endswith(".h"):
            for name in CLASS_DECLARATION.findall(text):
                homes.setdefault(name, {})[path] = library
            continue
        included = set(INCLUDE.findall(text))
        for match in MEMBER_DEFINITION.finditer(text):
            qualifiers = [part for part in match.group(1).split("::") if part]
            line = text.count("\n", 0, match.start()) + 1
            definitions.append((path, line, library, qualifiers, match.group(2), included))
    found = []
    for path, line, library, qualifiers, member, included in definitions:
        # The outermost qualifier that names a class is the class (namespaces are skipped).
        classes = [name for name in qualifiers if name in homes]
        if not classes:
            continue
        headers = homes[classes[0]]
        owners = {headers[header] for header in headers if header in included} or set(headers.values())
        if library in owners:
            continue
        defined = "::".join(qualifiers + [member])
        found.append((path, line, defined, sorted(owners), library))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found = refusals(os.path.abspath(root))
    for path, line, member, owners, library in found:
        print("%s:%d: %s is defined in %s, its class is declared in %s" % (path, line, member, library,
                                                                           " and ".join(owners)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
