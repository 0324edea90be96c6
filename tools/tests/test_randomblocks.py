"""Random blocks of every table shape survive writing, reading, listing and assembly unchanged."""

import random
import unittest

from glimtabc import abc as A
from glimtabc import abctext, bytecode, opcodes
from glimtabc.encoding import double_to_bits


def random_code(rng):
    """A short run of instructions with random operands, branches to the start and the end."""
    items = [bytecode.LabelDef("start")]
    names = sorted(opcodes.BY_NAME)
    for _ in range(rng.randrange(0, 12)):
        name = rng.choice(names)
        formats = opcodes.BY_NAME[name][1]
        if formats == ("switch",):
            operands = ["start", "end"] + [rng.choice(["start", "end"]) for _ in range(rng.randrange(0, 3))]
        elif formats == ("debug",):
            operands = [rng.randrange(256), rng.randrange(1000), rng.randrange(256), rng.randrange(1 << 20)]
        else:
            operands = []
            for fmt in formats:
                if fmt == "branch":
                    operands.append(rng.choice(["start", "end"]))
                elif fmt == "u8":
                    operands.append(rng.randrange(256))
                elif fmt == "s8":
                    operands.append(rng.randrange(-128, 128))
                else:
                    operands.append(rng.choice([0, 1, 127, 128, 300, 1 << 20, 0xFFFFFFFF]))
        items.append(bytecode.Instr(name, operands))
    items.append(bytecode.LabelDef("end"))
    return bytecode.assemble(items)[0]


def random_block(rng):
    abc = A.AbcFile(*rng.choice([(46, 16), (47, 12), (46, 15)]))
    abc.ints = [rng.randrange(-1 << 31, 1 << 31) for _ in range(rng.randrange(4))]
    abc.uints = [rng.randrange(1 << 32) for _ in range(rng.randrange(4))]
    abc.doubles = [rng.choice([double_to_bits(rng.uniform(-1e9, 1e9)), rng.randrange(1 << 64),
                               double_to_bits(-0.0)]) for _ in range(rng.randrange(4))]
    abc.strings = [bytes(rng.randrange(256) for _ in range(rng.randrange(6))) for _ in range(rng.randrange(1, 6))]
    strings = len(abc.strings) + 1
    abc.namespaces = [A.Namespace(rng.choice(sorted(A.NAMESPACE_KINDS)), rng.randrange(strings))
                      for _ in range(rng.randrange(1, 5))]
    namespaces = len(abc.namespaces) + 1
    abc.nssets = [[rng.randrange(1, namespaces) for _ in range(rng.randrange(4))] for _ in range(rng.randrange(1, 3))]
    sets = len(abc.nssets) + 1
    kinds = sorted(abctext.MN_KIND_NAMES)
    for _ in range(rng.randrange(1, 8)):
        kind = rng.choice(kinds)
        abc.multinames.append(A.Multiname(kind, ns=rng.randrange(namespaces), name=rng.randrange(strings),
                                          nsset=rng.randrange(1, sets), base=rng.randrange(1, 4),
                                          params=[rng.randrange(4) for _ in range(rng.randrange(3))]))
        mn = abc.multinames[-1]
        # Fields a kind does not write are zero, as the reader leaves them.
        if kind not in (A.MN_QNAME, A.MN_QNAME_A):
            mn.ns = 0
        if kind not in (A.MN_QNAME, A.MN_QNAME_A, A.MN_RTQNAME, A.MN_RTQNAME_A, A.MN_MULTINAME, A.MN_MULTINAME_A):
            mn.name = 0
        if kind not in (A.MN_MULTINAME, A.MN_MULTINAME_A, A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
            mn.nsset = 0
        if kind != A.MN_TYPENAME:
            mn.base, mn.params = 0, []
    names = len(abc.multinames) + 1
    for _ in range(rng.randrange(1, 6)):
        params = [rng.randrange(names) for _ in range(rng.randrange(4))]
        flags = rng.randrange(256)
        method = A.MethodInfo(rng.randrange(names), params, rng.randrange(strings), flags)
        if flags & A.METHOD_HAS_OPTIONAL:
            method.options = [(rng.randrange(5), rng.choice(sorted(A.CONST_KINDS))) for _ in range(rng.randrange(4))]
        if flags & A.METHOD_HAS_PARAM_NAMES:
            method.param_names = [rng.randrange(strings) for _ in params]
        abc.methods.append(method)
    abc.metadata = [A.Metadata(rng.randrange(strings), [(rng.randrange(strings), rng.randrange(strings))
                                                        for _ in range(rng.randrange(3))])
                    for _ in range(rng.randrange(3))]

    def traits():
        result = []
        for _ in range(rng.randrange(4)):
            kind = rng.choice(sorted(abctext.TRAIT_KIND_NAMES))
            trait = A.Trait(rng.randrange(names), kind, rng.randrange(4))
            if kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
                trait.slot_id, trait.type_name = rng.randrange(10), rng.randrange(names)
                trait.value_index = rng.randrange(3)
                if trait.value_index:
                    trait.value_kind = rng.choice(sorted(A.CONST_KINDS))
            elif kind == A.TRAIT_CLASS:
                trait.slot_id, trait.class_index = rng.randrange(10), rng.randrange(3)
            elif kind == A.TRAIT_FUNCTION:
                trait.slot_id, trait.method = rng.randrange(10), rng.randrange(5)
            else:
                trait.disp_id, trait.method = rng.randrange(10), rng.randrange(5)
            if abc.metadata and rng.random() < 0.4:
                trait.metadata = [rng.randrange(len(abc.metadata)) for _ in range(rng.randrange(1, 3))]
            result.append(trait)
        return result

    for _ in range(rng.randrange(3)):
        flags = rng.randrange(16)
        abc.instances.append(A.Instance(rng.randrange(names), rng.randrange(names), flags,
                                        rng.randrange(namespaces) if flags & A.CLASS_PROTECTED_NS else 0,
                                        [rng.randrange(names) for _ in range(rng.randrange(3))], rng.randrange(5),
                                        traits()))
        abc.classes.append(A.ClassInfo(rng.randrange(5), traits()))
    abc.scripts = [A.Script(rng.randrange(5), traits()) for _ in range(rng.randrange(3))]
    for _ in range(rng.randrange(4)):
        code = random_code(rng) if rng.random() < 0.8 else bytes(rng.randrange(256) for _ in range(5))
        exceptions = [A.ExceptionInfo(rng.randrange(len(code) + 2), rng.randrange(len(code) + 2),
                                      rng.randrange(len(code) + 2), rng.randrange(names),
                                      rng.randrange(names) if abc.has_exception_names() else 0)
                      for _ in range(rng.randrange(3))]
        abc.bodies.append(A.MethodBody(rng.randrange(5), rng.randrange(9), rng.randrange(9), rng.randrange(3),
                                       rng.randrange(9), code, exceptions, traits()))
    abc.count_one_pools = {name for name in A.POOL_NAMES if not abc.pool(name) and rng.random() < 0.3}
    return abc


class RandomBlocksTest(unittest.TestCase):
    def test_random_blocks_round_trip(self):
        rng = random.Random(20261212)
        for case in range(300):
            abc = random_block(rng)
            with self.subTest(case=case):
                data = A.write_abc(abc)
                self.assertEqual(A.read_abc(data), abc)
                listing = abctext.disassemble(abc)
                self.assertEqual(A.write_abc(abctext.assemble_text(listing)), data, listing)


if __name__ == "__main__":
    unittest.main()
