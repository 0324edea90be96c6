#!/usr/bin/env python3
"""Checks the include directions between the libraries of the tree.

Each library may include the public headers of the libraries below it in LAYERS, never a
header of a library above it, and never a header in another library's internal/ folder.
The tests, fuzzers and benchmarks of a library are programs of their own: they may include any library's
public headers. A library not listed here is not checked yet; list it when it has users.

A library split into concern folders (FOLDERS) is checked inside as well: each folder may
include the folders listed below it, and the internal/ headers of a folder are its own.

    python3 tools/checks/check_layering.py [repository root]

Prints each refused include and exits 1 when there is one.
"""
import os
import re
import sys

# Library folder -> the library folders it may include, besides itself.
LAYERS = {
    "platform": [],
    "gc": ["platform"],
    "foundation": ["gc", "platform"],
    "vm/core": ["foundation", "gc", "platform"],
    "vm/exec": ["vm/core", "foundation", "gc", "platform"],
    "vm/library": ["vm/exec", "vm/core", "foundation", "gc", "platform"],
    "vm/embed": ["vm/library", "vm/exec", "vm/core", "foundation", "gc", "platform"],
    "vm/exec/runner": ["vm/embed", "vm/library", "vm/exec", "vm/core", "foundation", "gc",
                       "platform"],
    "net/url": ["legacy", "vm/core", "foundation", "gc", "platform"],
    "tests/support": ["vm/core", "foundation", "gc", "platform"],
    "codecs/image/decoders": [],
    "media/sound": ["foundation", "gc", "platform"],
    "codecs/image/jxr": [],
    "codecs/image/texture": ["codecs/image/jxr"],
    "text/fonts": ["foundation", "gc", "platform"],
    "bitmap": ["codecs/image/decoders", "codecs/image/jxr", "codecs/image/texture", "foundation", "gc", "platform"],
    "movie": ["bitmap", "codecs/image/decoders", "codecs/image/jxr", "codecs/image/texture", "foundation", "gc",
              "platform"],
    "render/software": ["movie", "bitmap", "codecs/image/decoders", "foundation", "gc", "platform"],
    "movie/display": ["text/fields", "text/fonts", "legacy", "render/software", "movie", "bitmap", "codecs/image/decoders", "codecs/image/jxr",
                      "codecs/image/texture", "foundation", "gc", "platform"],
    "player": ["media/sound", "net/url", "vm/embed", "vm/library", "vm/exec", "vm/core", "movie/display", "text/fields", "text/fonts",
               "legacy", "render/software", "movie", "bitmap", "codecs/image/decoders", "codecs/image/jxr",
               "codecs/image/texture", "foundation", "gc", "platform"],
    "legacy": ["foundation", "gc", "platform"],
    "api/text": ["foundation", "gc", "platform"],
    "text/fields": ["text/fonts", "legacy", "foundation", "gc", "platform"],
    "app/CoreScript/model": [],
    "app/Interface/model": ["app/CoreScript/model"],
    "app/Interface": ["app/Interface/model", "app/CoreScript/model", "player", "vm/embed", "vm/library", "vm/exec",
                      "vm/core", "foundation", "gc", "platform"],
    "app/CoreScript": ["app/Interface", "app/Interface/model", "app/CoreScript/model", "player", "vm/embed", "vm/library", "vm/exec",
                       "vm/core", "foundation", "gc", "platform"],
}

# Library -> its concern folders -> the folders of the same library each may include.
FOLDERS = {
    "foundation": {
        "text": [],
        "geometry": [],
        "memory": [],
        "log": [],
        "numeric": [],
        "containers": ["text"],
        "files": ["text"],
        "threads": ["log"],
        "process": ["files", "threads", "log", "text"],
        "net": ["containers", "numeric", "threads", "log", "text"],
    },
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".inc")
TEST_FOLDERS = ("tests", "fuzz", "bench")


def library_of(path, libraries):
    """The deepest library folder that holds path, or None."""
    best = None
    for library in libraries:
        if path.startswith(library + "/") and (best is None or len(library) > len(best)):
            best = library
    return best


def is_test_source(path, library):
    # The tests of a library sit in a tests/ or fuzz/ folder at its top or in one of its
    # subfolders (the core library keeps them beside each class).
    rest = path[len(library) + 1:].split("/")
    return any(part in TEST_FOLDERS for part in rest[:-1])


def folder_refusal(library, path, included):
    """Why an include inside a library split into folders crosses them the wrong way, or None."""
    folders = FOLDERS.get(library)
    if folders is None:
        return None
    source = path[len(library) + 1:].split("/")[0]
    target = included[len(library) + 1:].split("/")[0]
    if source not in folders or target == source:
        return None
    if target not in folders:
        return "includes %s/%s, which is not a concern folder of %s" % (library, target, library)
    if "/internal/" in included:
        return "includes the internal header of %s/%s" % (library, target)
    if target not in folders[source]:
        return "includes %s/%s, which is not below %s/%s" % (library, target, library, source)
    return None


def refusals(root):
    libraries = sorted(LAYERS)
    found = []
    for library in libraries:
        top = os.path.join(root, library)
        for folder, _dirs, files in os.walk(top):
            for name in files:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                owner = library_of(path, libraries)
                if owner != library:
                    continue
                testing = is_test_source(path, library)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for included in INCLUDE.findall(text):
                    target = library_of(included, libraries)
                    if target == owner and not testing:
                        why = folder_refusal(owner, path, included)
                        if why:
                            found.append((path, included, why))
                    if target is None or target == owner:
                        continue
                    if "/internal/" in included:
                        found.append((path, included, "includes another library's internal header"))
                    elif not testing and target not in LAYERS[owner]:
                        found.append((path, included, "includes %s, which is not below %s" % (target, owner)))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    found = refusals(os.path.abspath(root))
    for path, included, why in found:
        print("%s: \"%s\": %s" % (path, included, why))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
