"""The numbers of the bytecode file format, read from the table the engine compiles,
vm/core/AbcFormat.def, so that the toolchain and the loader cannot disagree.

    CONSTANT_KINDS["PrivateNs"]  -> 0x05
    METHOD_FLAGS["HasOptional"]  -> 0x08
    INSTANCE_FLAGS, TRAIT_KINDS, TRAIT_ATTRIBUTES likewise
"""

import os
import re

FORMAT_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "vm", "core", "AbcFormat.def")
_ROW = re.compile(r"^GLIMT_ABC_(CONSTANT_KIND|METHOD_FLAG|INSTANCE_FLAG|TRAIT_KIND|TRAIT_ATTRIBUTE)\((\w+), (0x[0-9A-Fa-f]+|\d+)\)$")


def read_table(path=FORMAT_TABLE):
    """{group: {name: value}} of every row of the table."""
    groups = {}
    with open(path, encoding="utf-8") as table:
        for line in table:
            match = _ROW.match(line.strip())
            if match:
                group, name, value = match.groups()
                groups.setdefault(group, {})[name] = int(value, 0)
    return groups


_GROUPS = read_table()
CONSTANT_KINDS = _GROUPS["CONSTANT_KIND"]
METHOD_FLAGS = _GROUPS["METHOD_FLAG"]
INSTANCE_FLAGS = _GROUPS["INSTANCE_FLAG"]
TRAIT_KINDS = _GROUPS["TRAIT_KIND"]
TRAIT_ATTRIBUTES = _GROUPS["TRAIT_ATTRIBUTE"]
