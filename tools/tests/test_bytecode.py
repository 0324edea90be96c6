"""Instruction encodings with labels, against hand-computed bytes."""

import unittest

from glimtabc import abctext, bytecode
from glimtabc.asmsyntax import parse_code_line
from glimtabc.errors import ToolError


def assemble(text):
    items = []
    for number, line in enumerate(text.strip().splitlines(), 1):
        items += parse_code_line(line, number, abctext._raw_index, "code")
    return bytecode.assemble(items, "code")


class EncodingTest(unittest.TestCase):
    CASES = [
        # Forward and backward branches are relative to the end of the branch.
        ("jump end\nnop\nend: returnvoid", "10 01 00 00 02 47"),
        ("top: nop\niftrue top", "02 11 fb ff ff"),
        ("ifstrictne 5", "1a 05 00 00"),
        # Switch offsets are relative to the switch itself; the count is the case count minus one.
        ("s: lookupswitch d, [a, s]\na: nop\nd: returnvoid",
         "1b 0c 00 00 01 0b 00 00 00 00 00 02 47"),
        ("pushbyte -1\npushbyte 127\npushshort 32768", "24 ff 24 7f 25 80 80 02"),
        ("getscopeobject 200\ngetlocal 300", "65 c8 62 ac 02"),
        ("callproperty #300, 2\nhasnext2 1, 2", "46 ac 02 02 32 01 02"),
        ("debug 1, #2, 3, 4\n.bytes 00 ff", "ef 01 02 03 04 00 ff"),
        ("pushint #1\npushuint #2\npushdouble #3\npushstring #4\npushnamespace #5\nnewcatch 1",
         "2d 01 2e 02 2f 03 2c 04 31 05 5a 01"),
    ]

    def test_instructions_encode_as_computed_by_hand(self):
        for text, expected in self.CASES:
            with self.subTest(text=text):
                code, _ = assemble(text)
                self.assertEqual(code.hex(" "), expected)
                decoded = bytecode.decode(code)
                if ".bytes" not in text:
                    self.assertIsNotNone(decoded)

    def test_labels_at_the_end_and_on_shared_lines(self):
        code, labels = assemble("a: b: nop\nc:")
        self.assertEqual(labels, {"a": 0, "b": 0, "c": 1})
        self.assertEqual(code, b"\x02")

    def test_faults_name_the_line(self):
        for text, line, message in [("nop\nnop\njump nowhere", 3, "undefined label"),
                                    ("a: nop\na: nop", 2, "defined twice"),
                                    ("nop\npushbyte 128", 2, "out of range"),
                                    ("lookupswitch a", 1, "default target and a [case"),
                                    ("callproperty #1", 1, "takes 2 operand"),
                                    ("getproperty foo", 1, "refers to table entries as #N"),
                                    ("jump +99999999", 1, "does not fit in 24 bits")]:
            with self.subTest(text=text):
                with self.assertRaises(ToolError) as caught:
                    assemble(text)
                self.assertEqual(caught.exception.line, line, str(caught.exception))
                self.assertIn(message, caught.exception.message)


if __name__ == "__main__":
    unittest.main()
