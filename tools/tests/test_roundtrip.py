"""Source to block to listing to block gives the same bytes, over a corpus of every construct."""

import os
import subprocess
import sys
import tempfile
import unittest

from glimtabc import abc as A
from glimtabc import abctext, bytecode, opcodes
from glimtabc.errors import ToolError

from .support import CORPUS, HERE, NATIVE_SAMPLE, compile_files


class RoundTripTest(unittest.TestCase):
    def test_corpus_blocks_survive_listing_and_assembly(self):
        # The whole corpus, the native sample, and each file alone with the others as imports.
        cases = [(CORPUS, []), ([NATIVE_SAMPLE], [])]
        cases += [([path], [p for p in CORPUS if p != path]) for path in CORPUS]
        for paths, imports in cases:
            with self.subTest(paths=[os.path.basename(p) for p in paths]):
                data = A.write_abc(compile_files(paths, imports).abc)
                listing = abctext.disassemble(A.read_abc(data))
                again = A.write_abc(abctext.assemble_text(listing))
                self.assertEqual(again, data)
                # The listing of the reassembled block is the same text.
                self.assertEqual(abctext.disassemble(A.read_abc(again)), listing)

    def test_corpus_uses_every_instruction_and_table_kind(self):
        abc = compile_files(CORPUS).abc
        used = set()
        for body in abc.bodies:
            decoded = bytecode.decode(body.code)
            if decoded is None:
                # The one body that ends in raw bytes: decode up to them.
                decoded = bytecode.decode(body.code[:body.code.index(b"\x02\x02\x48\x47")])
            used |= {instr.name for _, instr in decoded}
        self.assertEqual(set(opcodes.BY_NAME) - used, set())
        self.assertEqual({mn.kind for mn in abc.multinames},
                         set(abctext.MN_KIND_NAMES))
        self.assertEqual({ns.kind for ns in abc.namespaces}, set(abctext.NS_KIND_NAMES))
        trait_kinds = set()
        for traits in ([i.traits for i in abc.instances] + [c.traits for c in abc.classes] +
                       [s.traits for s in abc.scripts] + [b.traits for b in abc.bodies]):
            trait_kinds |= {t.kind for t in traits}
        self.assertEqual(trait_kinds, {A.TRAIT_SLOT, A.TRAIT_CONST, A.TRAIT_METHOD, A.TRAIT_GETTER,
                                       A.TRAIT_SETTER, A.TRAIT_CLASS})
        option_kinds = {kind for m in abc.methods for _, kind in m.options}
        self.assertTrue({A.CONST_INT, A.CONST_UINT, A.CONST_DOUBLE, A.CONST_UTF8, A.CONST_TRUE, A.CONST_FALSE,
                         A.CONST_NULL, A.CONST_UNDEFINED} <= option_kinds | {t.value_kind for i in abc.instances
                                                                           for t in i.traits}, option_kinds)

    def test_code_that_does_not_decode_is_kept_as_bytes(self):
        for code in [b"\x00\x01", b"\x24", b"\x62\x80\x00", b"\x10\x01\x00\x00\xff"]:
            with self.subTest(code=code.hex()):
                abc = A.AbcFile()
                abc.methods = [A.MethodInfo(0, [], 0, 0)]
                abc.scripts = [A.Script(0)]
                abc.bodies = [A.MethodBody(0, 1, 1, 0, 1, code, [A.ExceptionInfo(1, 2, 7, 0, 0)])]
                data = A.write_abc(abc)
                listing = abctext.disassemble(A.read_abc(data))
                self.assertIn(".bytes", listing)
                self.assertEqual(A.write_abc(abctext.assemble_text(listing)), data)

    def test_every_trait_attribute_the_loader_reads_survives_listing_and_assembly(self):
        # Final, override and the bit that names nothing, alone and together, with and without
        # metadata: the disassembler prints them and the assembler takes them back.
        for attrs in [A.ATTR_FINAL, A.ATTR_OVERRIDE, A.ATTR_UNNAMED, A.ATTR_FINAL | A.ATTR_OVERRIDE | A.ATTR_UNNAMED]:
            for metadata in [[], [0]]:
                with self.subTest(attrs=attrs, metadata=metadata):
                    abc = A.AbcFile()
                    abc.strings = [b"f", b"m"]
                    abc.namespaces = [A.Namespace(A.NS_PACKAGE, 0)]
                    abc.multinames = [A.Multiname(A.MN_QNAME, ns=1, name=1)]
                    abc.metadata = [A.Metadata(2)]
                    abc.methods = [A.MethodInfo(0, [], 0, 0), A.MethodInfo(0, [], 0, 0)]
                    trait = A.Trait(1, A.TRAIT_METHOD, attrs, method=0, metadata=metadata)
                    abc.scripts = [A.Script(1, [trait])]
                    data = A.write_abc(abc)
                    listing = abctext.disassemble(A.read_abc(data))
                    self.assertIn(f"attrs={attrs}", listing)
                    self.assertEqual(A.write_abc(abctext.assemble_text(listing)), data)
        # The metadata bit itself comes from meta=, never from attrs.
        with self.assertRaises(ToolError):
            abctext.assemble_text(".abc 46.16\n.method 0 return=0 params=[] name=0 flags=0x00\n"
                                  ".script 0 init=0\n  .trait method name=0 dispid=0 method=0 attrs=4\n")

    def test_branches_to_odd_offsets_keep_their_numbers(self):
        # A jump into the middle of the pushbyte and a switch case past the end.
        code = b"\x10\x01\x00\x00" + b"\x24\x05" + b"\x1b\xfa\xff\xff\x00\x40\x00\x00" + b"\x47"
        abc = A.AbcFile()
        abc.methods = [A.MethodInfo(0, [], 0, 0)]
        abc.scripts = [A.Script(0)]
        abc.bodies = [A.MethodBody(0, 1, 1, 0, 1, code)]
        data = A.write_abc(abc)
        listing = abctext.disassemble(A.read_abc(data))
        self.assertIn("jump 1", listing)
        self.assertIn("lookupswitch L0, [64]", listing)
        self.assertEqual(A.write_abc(abctext.assemble_text(listing)), data)


class CommandLineTest(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run([sys.executable, "-m", "glimtabc", *args], cwd=os.path.dirname(HERE),
                              capture_output=True, text=True)

    def test_compile_disasm_asm_and_stub(self):
        with tempfile.TemporaryDirectory() as tmp:
            block = os.path.join(tmp, "b.abc")
            listing = os.path.join(tmp, "b.abcs")
            again = os.path.join(tmp, "c.abc")
            stub = os.path.join(tmp, "b.stub")
            result = self.run_tool("compile", *CORPUS, "--out", block, "--stub", stub)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.run_tool("disasm", block, "-o", listing, "--check").returncode, 0)
            self.assertEqual(self.run_tool("asm", listing, "-o", again).returncode, 0)
            with open(block, "rb") as a, open(again, "rb") as b, open(stub, "rb") as s:
                data = a.read()
                self.assertEqual(b.read(), data)
                import hashlib
                self.assertEqual(s.read(), b"\0\0\0\0" + hashlib.sha1(data).digest())

    def test_errors_name_the_file_and_line_and_fail(self):
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "bad.gs")
            with open(source, "w") as f:
                f.write("package a {\n  public class B {\n    public var x:Nowhere;\n  }\n}\n")
            result = self.run_tool("compile", source, "--out", os.path.join(tmp, "x.abc"))
            self.assertEqual(result.returncode, 1)
            self.assertIn(f"{source}:3: error: unknown type Nowhere", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "x.abc")))
            garbage = os.path.join(tmp, "g.abc")
            with open(garbage, "wb") as f:
                f.write(b"\x10\x00\x2e\x00\x05")
            result = self.run_tool("disasm", garbage)
            self.assertEqual(result.returncode, 1)
            self.assertIn("runs past the end", result.stderr)

    def test_non_canonical_blocks_fail_the_check(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "n.abc")
            # The int table count written in two bytes.
            with open(path, "wb") as f:
                f.write(b"\x10\x00\x2e\x00" + b"\x80\x00" + b"\x00" * 6 + b"\x00" * 5)
            result = self.run_tool("disasm", path, "--check")
            self.assertEqual(result.returncode, 1)
            self.assertIn("does not give the same bytes back", result.stderr)


if __name__ == "__main__":
    unittest.main()
