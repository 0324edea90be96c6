"""Byte-level layout of every table of a block, against hand-computed bytes."""

import unittest

from glimtabc import abc as A
from glimtabc.encoding import double_to_bits
from glimtabc.errors import ToolError


def block(**tables):
    abc = A.AbcFile()
    for name, value in tables.items():
        setattr(abc, name, value)
    return abc


# An empty block: version 46.16, seven empty constant tables, then empty methods, metadata,
# classes, scripts and bodies.
HEADER = b"\x10\x00\x2e\x00"
EMPTY_POOLS = b"\x00" * 7
EMPTY_TAIL = b"\x00" * 5


class ConstantTablesTest(unittest.TestCase):
    def test_empty_block(self):
        self.assertEqual(A.write_abc(A.AbcFile()), HEADER + EMPTY_POOLS + EMPTY_TAIL)

    def test_version_47_12_and_count_one_tables(self):
        abc = A.AbcFile(major=47, minor=12)
        abc.count_one_pools = {"string", "multiname"}
        self.assertEqual(A.write_abc(abc), b"\x0c\x00\x2f\x00" + b"\x00\x00\x00\x01\x00\x00\x01" + EMPTY_TAIL)
        self.assertEqual(A.read_abc(A.write_abc(abc)), abc)

    def test_numbers_and_strings(self):
        abc = block(ints=[-1, 300], uints=[0xFFFFFFFF], doubles=[double_to_bits(0.5)], strings=[b"", b"ab"])
        expected = (HEADER +
                    b"\x03" + b"\xff\xff\xff\xff\x0f" + b"\xac\x02" +  # int: count 3, -1, 300
                    b"\x02" + b"\xff\xff\xff\xff\x0f" +  # uint
                    b"\x02" + b"\x00\x00\x00\x00\x00\x00\xe0\x3f" +  # double 0.5
                    b"\x03" + b"\x00" + b"\x02ab" +  # strings "" and "ab"
                    b"\x00\x00\x00" + EMPTY_TAIL)
        self.assertEqual(A.write_abc(abc), expected)
        self.assertEqual(A.read_abc(expected), abc)

    def test_namespaces_of_every_kind_and_sets(self):
        kinds = [A.NS_PRIVATE, A.NS_NAMESPACE, A.NS_PACKAGE, A.NS_INTERNAL, A.NS_PROTECTED, A.NS_EXPLICIT,
                 A.NS_STATIC_PROTECTED]
        abc = block(strings=[b"p"], namespaces=[A.Namespace(k, 1) for k in kinds] + [A.Namespace(A.NS_PACKAGE, 0)],
                    nssets=[[1, 3], [8]])
        expected = (HEADER + b"\x00\x00\x00" + b"\x02\x01p" +
                    b"\x09" + b"\x05\x01\x08\x01\x16\x01\x17\x01\x18\x01\x19\x01\x1a\x01" + b"\x16\x00" +
                    b"\x03" + b"\x02\x01\x03" + b"\x01\x08" +
                    b"\x00" + EMPTY_TAIL)
        self.assertEqual(A.write_abc(abc), expected)
        self.assertEqual(A.read_abc(expected), abc)

    def test_multinames_of_every_kind(self):
        multinames = [
            (A.Multiname(A.MN_QNAME, ns=1, name=2), b"\x07\x01\x02"),
            (A.Multiname(A.MN_QNAME_A, ns=1, name=2), b"\x0d\x01\x02"),
            (A.Multiname(A.MN_RTQNAME, name=2), b"\x0f\x02"),
            (A.Multiname(A.MN_RTQNAME_A, name=2), b"\x10\x02"),
            (A.Multiname(A.MN_RTQNAME_L), b"\x11"),
            (A.Multiname(A.MN_RTQNAME_LA), b"\x12"),
            (A.Multiname(A.MN_MULTINAME, name=2, nsset=1), b"\x09\x02\x01"),
            (A.Multiname(A.MN_MULTINAME_A, name=2, nsset=1), b"\x0e\x02\x01"),
            (A.Multiname(A.MN_MULTINAME_L, nsset=1), b"\x1b\x01"),
            (A.Multiname(A.MN_MULTINAME_LA, nsset=1), b"\x1c\x01"),
            (A.Multiname(A.MN_TYPENAME, base=1, params=[2]), b"\x1d\x01\x01\x02"),
        ]
        abc = block(strings=[b"a", b"b"], namespaces=[A.Namespace(A.NS_PACKAGE, 1)], nssets=[[1]],
                    multinames=[mn for mn, _ in multinames])
        expected = (HEADER + b"\x00\x00\x00" + b"\x03\x01a\x01b" + b"\x02\x16\x01" + b"\x02\x01\x01" +
                    b"\x0c" + b"".join(raw for _, raw in multinames) + EMPTY_TAIL)
        self.assertEqual(A.write_abc(abc), expected)
        self.assertEqual(A.read_abc(expected), abc)

    def test_unknown_kinds_are_reported_with_their_offset(self):
        for data, text in [(HEADER + b"\x00\x00\x00\x00\x02\x04\x00", "namespace kind 0x04 at offset 9"),
                           (HEADER + b"\x00" * 6 + b"\x02\x1e", "multiname kind 0x1E at offset 11"),
                           (HEADER + EMPTY_POOLS + EMPTY_TAIL + b"\x00", "1 bytes after the last method body"),
                           (b"\x10\x00", "shorter than its version word")]:
            with self.subTest(text=text):
                with self.assertRaises(ToolError) as caught:
                    A.read_abc(data)
                self.assertIn(text, str(caught.exception))


class DefinitionTablesTest(unittest.TestCase):
    def test_methods_metadata_classes_scripts_and_bodies(self):
        abc = A.AbcFile()
        abc.methods = [
            A.MethodInfo(0, [], 0, 0),
            # Two parameters, one optional (int constant 1), with parameter names.
            A.MethodInfo(1, [1, 0], 2, A.METHOD_HAS_OPTIONAL | A.METHOD_HAS_PARAM_NAMES | A.METHOD_NEED_REST,
                         [(1, A.CONST_INT)], [3, 4]),
        ]
        abc.metadata = [A.Metadata(1, [(0, 2), (3, 4)])]
        abc.instances = [A.Instance(1, 0, A.CLASS_SEALED | A.CLASS_PROTECTED_NS, 2, [1], 0, [
            A.Trait(1, A.TRAIT_SLOT, slot_id=1, type_name=1, value_index=1, value_kind=A.CONST_INT),
            A.Trait(1, A.TRAIT_CONST, slot_id=2, type_name=0, value_index=0),
            A.Trait(1, A.TRAIT_METHOD, A.ATTR_FINAL | A.ATTR_OVERRIDE, disp_id=3, method=1, metadata=[0]),
            A.Trait(1, A.TRAIT_GETTER, disp_id=0, method=1),
            A.Trait(1, A.TRAIT_SETTER, A.ATTR_OVERRIDE, disp_id=0, method=1),
        ])]
        abc.classes = [A.ClassInfo(0, [A.Trait(1, A.TRAIT_FUNCTION, slot_id=1, method=1)])]
        abc.scripts = [A.Script(0, [A.Trait(1, A.TRAIT_CLASS, slot_id=1, class_index=0, metadata=[0, 0])])]
        abc.bodies = [A.MethodBody(1, 2, 3, 4, 5, b"\x47", [A.ExceptionInfo(0, 1, 1, 1, 1)],
                                   [A.Trait(1, A.TRAIT_SLOT, slot_id=1, type_name=0)])]
        expected = (HEADER + EMPTY_POOLS +
                    b"\x02" +
                    b"\x00\x00\x00\x00" +  # method 0: no parameters, any return, no name, no flags
                    b"\x02\x01\x01\x00\x02\x8c" + b"\x01\x01\x03" + b"\x03\x04" +
                    b"\x01" + b"\x01\x02\x00\x03\x02\x04" +  # metadata: name 1, keys 0 3, values 2 4
                    b"\x01" +  # one class
                    b"\x01\x00\x09\x02\x01\x01\x00" +  # instance header, protected ns 2, interface 1, iinit 0
                    b"\x05" +
                    b"\x01\x00\x01\x01\x01\x03" +  # slot: id 1, type 1, value 1 of kind int
                    b"\x01\x06\x02\x00\x00" +  # const without a value: no kind byte
                    b"\x01\x71\x03\x01\x01\x00" +  # method with final, override and metadata 0
                    b"\x01\x02\x00\x01" +  # getter
                    b"\x01\x23\x00\x01" +  # setter with override
                    b"\x00\x01\x01\x05\x01\x01" +  # class: cinit 0, one function trait
                    b"\x01\x00\x01\x01\x44\x01\x00\x02\x00\x00" +  # script with a class trait, two metadata
                    b"\x01" + b"\x01\x02\x03\x04\x05" + b"\x01\x47" +  # body figures and code
                    b"\x01\x00\x01\x01\x01\x01" +  # exception: from 0 to 1 target 1 type 1 name 1
                    b"\x01\x01\x00\x01\x00\x00")  # activation slot
        self.assertEqual(A.write_abc(abc), expected)
        self.assertEqual(A.read_abc(expected), abc)

    def test_exception_entries_of_46_15_have_no_name(self):
        abc = A.AbcFile(major=46, minor=15)
        abc.methods = [A.MethodInfo(0, [], 0, 0)]
        abc.scripts = [A.Script(0)]
        abc.bodies = [A.MethodBody(0, 1, 1, 0, 1, b"", [A.ExceptionInfo(0, 0, 0, 0)])]
        data = A.write_abc(abc)
        # Figures 1 1 0 1, no code, one exception of four values, no traits.
        self.assertEqual(data[-11:], b"\x01\x01\x00\x01\x00\x01\x00\x00\x00\x00\x00")
        self.assertEqual(A.read_abc(data), abc)

    def test_inconsistent_models_are_refused(self):
        abc = A.AbcFile()
        abc.instances = [A.Instance(0, 0, 0)]
        with self.assertRaises(ToolError):
            A.write_abc(abc)
        abc = A.AbcFile()
        abc.methods = [A.MethodInfo(0, [0], 0, A.METHOD_HAS_PARAM_NAMES)]
        with self.assertRaises(ToolError):
            A.write_abc(abc)


if __name__ == "__main__":
    unittest.main()
