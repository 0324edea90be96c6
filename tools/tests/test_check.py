"""The static checks find what the loader would refuse, and pass every block the compiler makes."""

import unittest

from glimtabc import abc as A
from glimtabc import check

from .support import CORPUS, NATIVE_SAMPLE, compile_files


def minimal():
    """One script with one class and its three initializers."""
    abc = A.AbcFile()
    abc.strings = [b"", b"C"]
    abc.namespaces = [A.Namespace(A.NS_PACKAGE, 1)]
    abc.multinames = [A.Multiname(A.MN_QNAME, ns=1, name=2)]
    abc.methods = [A.MethodInfo(0, [], 0, 0) for _ in range(3)]
    abc.instances = [A.Instance(1, 0, A.CLASS_SEALED, iinit=0)]
    abc.classes = [A.ClassInfo(1)]
    abc.scripts = [A.Script(2, [A.Trait(1, A.TRAIT_CLASS, slot_id=1, class_index=0)])]
    abc.bodies = [A.MethodBody(i, 1, 1, 0, 1) for i in range(3)]
    return abc


class CheckTest(unittest.TestCase):
    def test_compiled_blocks_pass(self):
        self.assertEqual(check.check(minimal()), [])
        self.assertEqual(check.check(compile_files(CORPUS).abc), [])
        self.assertEqual(check.check(compile_files([NATIVE_SAMPLE]).abc), [])

    def test_faults_the_loader_refuses(self):
        def nsset_zero(abc):
            abc.nssets = [[0]]

        def typename_two(abc):
            abc.multinames.append(A.Multiname(A.MN_TYPENAME, base=1, params=[1, 1]))

        def typename_of_typename(abc):
            abc.multinames += [A.Multiname(A.MN_TYPENAME, base=1, params=[1]),
                               A.Multiname(A.MN_TYPENAME, base=2, params=[1])]

        def optional_zero(abc):
            abc.methods[0].flags = A.METHOD_HAS_OPTIONAL

        def init_twice(abc):
            abc.classes[0].cinit = 0

        def class_name_not_qname(abc):
            abc.multinames.append(A.Multiname(A.MN_MULTINAME, name=2, nsset=0))
            abc.instances[0].name = 2

        def trait_kind_function(abc):
            abc.scripts[0].traits.append(A.Trait(1, A.TRAIT_FUNCTION, slot_id=2, method=0))

        def duplicate_body(abc):
            abc.bodies.append(A.MethodBody(0, 1, 1, 0, 1))

        def no_body(abc):
            abc.bodies.pop()

        def interface_body(abc):
            abc.instances[0].flags = A.CLASS_INTERFACE

        def bad_metadata(abc):
            abc.scripts[0].traits[0].metadata = [0]

        def bad_class(abc):
            abc.scripts[0].traits[0].class_index = 1

        cases = [(nsset_zero, "namespace 0 is not a namespace"),
                 (typename_two, "a type name takes one parameter"),
                 (typename_of_typename, "is itself a type name"),
                 (optional_zero, "0 optional values for 0 parameters"),
                 (init_twice, "already the initializer of class 0 instance"),
                 (class_name_not_qname, "is not a qualified name"),
                 (trait_kind_function, "trait kind 5 is not supported"),
                 (duplicate_body, "a second body"),
                 (no_body, "method 2 has neither a body nor the native flag"),
                 (interface_body, "interface methods have no body"),
                 (bad_metadata, "metadata 0 is not in the table"),
                 (bad_class, "exceeds the class count")]
        for change, message in cases:
            with self.subTest(message=message):
                abc = minimal()
                change(abc)
                problems = check.check(abc)
                self.assertTrue(any(message in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()


class CodeCheckTest(unittest.TestCase):
    def test_operands_branches_and_handlers(self):
        from .support import compile_text
        abc = compile_text("""
            package p {
                public function f():* asm {
                    .catch a, b, c
                  a:
                    getlocal0
                    pushscope
                    jump c
                  b:
                    newcatch 0
                  c:
                    returnvoid
                }
            }""").abc
        self.assertEqual(check.check_code(abc), [])
        body = next(b for b in abc.bodies if b.code)
        cases = [(b"\x66\x63\x47", "getproperty at 0 refers to multiname 99"),
                 (b"\x10\x01\x00\x00\x24\x05\x47", "branches to 5, not an instruction"),
                 (b"\x5a\x01\x47", "refers to handler 1"),
                 (b"\x2c\x00\x47", "refers to string 0"),
                 (b"\x00", "does not decode")]
        for code, message in cases:
            with self.subTest(message=message):
                body.code = code
                body.exceptions[0].to = body.exceptions[0].target = 0
                problems = check.check_code(abc)
                self.assertTrue(any(message in p for p in problems), problems)
        body.code = b"\x47"
        body.exceptions[0].target = 1
        self.assertIn("is outside the code", check.check_code(abc)[0])
