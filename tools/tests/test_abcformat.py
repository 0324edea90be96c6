"""One table of the bytecode file format's numbers (vm/core/AbcFormat.def), read by the engine
and by the toolchain: neither keeps a copy of its own."""

import os
import re
import unittest

from glimtabc import abc, abcformat

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class AbcFormatTable(unittest.TestCase):
    def test_each_group_has_unique_names_and_values(self):
        groups = abcformat.read_table()
        self.assertEqual(set(groups), {"CONSTANT_KIND", "METHOD_FLAG", "INSTANCE_FLAG", "TRAIT_KIND", "TRAIT_ATTRIBUTE"})
        for group, rows in groups.items():
            self.assertEqual(len(set(rows.values())), len(rows), group)

    def test_toolchain_names_are_the_table_values(self):
        cases = [
            (abc.NS_PRIVATE, 0x05), (abc.MN_TYPENAME, 0x1D), (abc.CONST_NULL, 0x0C), (abc.METHOD_HAS_OPTIONAL, 0x08),
            (abc.CLASS_PROTECTED_NS, 0x08), (abc.TRAIT_CONST, 6), (abc.ATTR_METADATA, 0x4),
        ]
        for value, expected in cases:
            self.assertEqual(value, expected)

    def test_no_copy_of_the_numbers_is_kept(self):
        # The engine's headers expand the table; the toolchain's module names its rows.
        kept = re.compile(r"^\s*constexpr uint(8|64)_t k\w+ = 0x0?[0-9A-F]{1,2};", re.MULTILINE)
        for header in ("vm/core/PoolObject.h", "vm/core/Traits.h"):
            with open(os.path.join(ROOT, header), encoding="utf-8") as source:
                self.assertEqual(kept.findall(source.read()), [], header)
        with open(os.path.join(ROOT, "tools", "glimtabc", "abc.py"), encoding="utf-8") as source:
            literal = re.findall(r"^(?:NS|MN|METHOD|CLASS|TRAIT|ATTR|CONST)_\w+ = (?:0x)?\d+$", source.read(), re.MULTILINE)
        self.assertEqual(literal, ["ATTR_UNNAMED = 0x8"])


if __name__ == "__main__":
    unittest.main()
