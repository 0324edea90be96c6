#!/usr/bin/env python3
"""Rewrites include paths of the core library's files after they moved into one folder per class.

    python3 tools/refactor/library_by_class.py [tree]

Idempotent: run it over any tree (a branch made before the move) to bring its includes in line.
"""
import os
import re
import sys

MOVES = {
    "vm/natives/ArrayClass.h": "vm/library/Array/ArrayNatives.h",
    "vm/natives/ByteArrayClass.h": "vm/library/ByteArray/ByteArrayNatives.h",
    "vm/natives/ConcurrentClasses.h": "vm/library/Concurrent/ConcurrentNatives.h",
    "vm/natives/CoreLibraryNatives.h": "vm/library/CoreLibraryNatives.h",
    "vm/natives/DateClass.h": "vm/library/Date/DateNatives.h",
    "vm/natives/DescribeTypeClass.h": "vm/library/DescribeType/DescribeTypeNatives.h",
    "vm/natives/DescribeTypeFlags.h": "vm/library/DescribeType/DescribeTypeFlags.h",
    "vm/natives/DictionaryClass.h": "vm/library/Dictionary/DictionaryNatives.h",
    "vm/natives/DynamicPropertyOutputClass.h": "vm/library/Serialization/DynamicPropertyOutputNatives.h",
    "vm/natives/ErrorClass.h": "vm/library/Errors/ErrorNatives.h",
    "vm/natives/ErrorScript.h": "vm/library/Errors/ErrorScript.h",
    "vm/natives/FunctionObject.h": "vm/library/Function/FunctionObject.h",
    "vm/natives/JSONClass.h": "vm/library/JSON/JSONNatives.h",
    "vm/natives/MathClass.h": "vm/library/Math/MathNatives.h",
    "vm/natives/NamespaceClass.h": "vm/library/Namespace/NamespaceNatives.h",
    "vm/natives/NativeClassFactory.h": "vm/library/NativeClassFactory.h",
    "vm/natives/NativeClassObject.h": "vm/library/NativeClassObject.h",
    "vm/natives/NativeToplevel.h": "vm/library/NativeToplevel.h",
    "vm/natives/NotImplemented.h": "vm/library/NotImplemented.h",
    "vm/natives/NumberClass.h": "vm/library/Number/NumberNatives.h",
    "vm/natives/NumberScript.h": "vm/library/Number/NumberScript.h",
    "vm/natives/ObjectClass.h": "vm/library/Object/ObjectNatives.h",
    "vm/natives/ObjectEncodingClass.h": "vm/library/Serialization/ObjectEncodingNatives.h",
    "vm/natives/ObjectInputClass.h": "vm/library/Serialization/ObjectInputNatives.h",
    "vm/natives/ObjectOutputClass.h": "vm/library/Serialization/ObjectOutputNatives.h",
    "vm/natives/ObjectScript.h": "vm/library/Object/ObjectScript.h",
    "vm/natives/ProxyClass.h": "vm/library/Proxy/ProxyNatives.h",
    "vm/natives/QNameClass.h": "vm/library/XML/QNameNatives.h",
    "vm/natives/RegExpClass.h": "vm/library/RegExp/RegExpNatives.h",
    "vm/natives/StandardErrorClasses.h": "vm/library/Errors/StandardErrorNatives.h",
    "vm/natives/VectorClass.h": "vm/library/Vector/VectorNatives.h",
    "vm/natives/XMLClass.h": "vm/library/XML/XMLNatives.h",
    "vm/natives/tests/NativesFixture.h": "vm/library/tests/NativesFixture.h",
    "vm/natives/tests/NumberNativeTables.h": "vm/library/Number/tests/NumberNativeTables.h",
}

INCLUDE = re.compile(r'(#\s*include\s+")([^"]+)(")')


def rewrite(text):
    return INCLUDE.sub(lambda m: m.group(1) + MOVES.get(m.group(2), m.group(2)) + m.group(3), text)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in (".git", "build")]
        for name in files:
            if not name.endswith((".h", ".cpp", ".c", ".inc")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                text = f.read()
            new = rewrite(text)
            if new != text:
                with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(new)


if __name__ == "__main__":
    main()
