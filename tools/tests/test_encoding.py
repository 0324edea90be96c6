"""Primitive encodings against hand-computed bytes."""

import math
import unittest

from glimtabc.encoding import ByteReader, ByteWriter, bits_to_double, double_to_bits
from glimtabc.errors import ToolError


def written(method, value):
    out = ByteWriter()
    getattr(out, method)(value)
    return bytes(out.data)


class EncodingTest(unittest.TestCase):
    CASES = [
        # (writer, value, bytes)
        ("u30", 0, b"\x00"),
        ("u30", 0x7F, b"\x7f"),
        ("u30", 0x80, b"\x80\x01"),
        ("u30", 300, b"\xac\x02"),
        ("u30", 0x3FFF, b"\xff\x7f"),
        ("u30", 0x4000, b"\x80\x80\x01"),
        ("u30", 0x0FFFFFFF, b"\xff\xff\xff\x7f"),
        ("u30", 0x10000000, b"\x80\x80\x80\x80\x01"),
        ("u30", 0xFFFFFFFF, b"\xff\xff\xff\xff\x0f"),
        ("s32", -1, b"\xff\xff\xff\xff\x0f"),
        ("s32", -2147483648, b"\x80\x80\x80\x80\x08"),
        ("s32", 2147483647, b"\xff\xff\xff\xff\x07"),
        ("s32", 1, b"\x01"),
        ("s24", 0, b"\x00\x00\x00"),
        ("s24", 1, b"\x01\x00\x00"),
        ("s24", -1, b"\xff\xff\xff"),
        ("s24", -4, b"\xfc\xff\xff"),
        ("s24", 0x7FFFFF, b"\xff\xff\x7f"),
        ("s24", -0x800000, b"\x00\x00\x80"),
        ("d64", double_to_bits(1.0), b"\x00\x00\x00\x00\x00\x00\xf0\x3f"),
        ("d64", double_to_bits(-2.5), b"\x00\x00\x00\x00\x00\x00\x04\xc0"),
        ("d64", double_to_bits(-0.0), b"\x00\x00\x00\x00\x00\x00\x00\x80"),
        ("d64", 0x7FF8000000000001, b"\x01\x00\x00\x00\x00\x00\xf8\x7f"),
        ("string", b"", b"\x00"),
        ("string", b"abc", b"\x03abc"),
        ("string", "\u00e9\u20ac".encode(), b"\x05\xc3\xa9\xe2\x82\xac"),
        ("string", b"x" * 128, b"\x80\x01" + b"x" * 128),
    ]

    def test_writes_the_expected_bytes_and_reads_them_back(self):
        for method, value, expected in self.CASES:
            with self.subTest(method=method, value=value):
                self.assertEqual(written(method, value), expected)
                reader = ByteReader(expected)
                self.assertEqual(getattr(reader, method)(), value)
                self.assertTrue(reader.at_end())

    def test_out_of_range_values_are_refused(self):
        for method, value in [("u30", -1), ("u30", 1 << 32), ("s32", 1 << 31), ("s32", -(1 << 31) - 1),
                              ("s24", 1 << 23), ("s24", -(1 << 23) - 1), ("u8", 256)]:
            with self.subTest(method=method, value=value), self.assertRaises(ToolError):
                written(method, value)

    def test_truncated_input_reports_the_offset(self):
        for method, data in [("u30", b"\x80"), ("u30", b""), ("s24", b"\x01\x02"), ("d64", b"\x00" * 7),
                             ("string", b"\x05abc")]:
            with self.subTest(method=method, data=data):
                with self.assertRaises(ToolError) as caught:
                    getattr(ByteReader(data), method)()
                self.assertIn("offset", str(caught.exception))

    def test_fifth_byte_supplies_the_top_bits_only(self):
        # A fifth byte with its high bit set still ends the value, as the parser reads it.
        reader = ByteReader(b"\xff\xff\xff\xff\xff\x01")
        self.assertEqual(reader.u30(), 0xFFFFFFFF)
        self.assertEqual(reader.pos, 5)

    def test_double_bits_keep_nan_payloads_and_negative_zero(self):
        self.assertEqual(double_to_bits(-0.0), 0x8000000000000000)
        self.assertTrue(math.isnan(bits_to_double(0x7FF8000000000001)))
        self.assertEqual(double_to_bits(bits_to_double(0x7FF8000000000001)), 0x7FF8000000000001)


if __name__ == "__main__":
    unittest.main()
