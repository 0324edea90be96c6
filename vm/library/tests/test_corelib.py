"""The core library declarations: they compile to a block the loader takes, the block survives the
disassembler, and its scripts, classes and traits have the shape the library is described with.

Run from the repository root with PYTHONPATH=tools (CTest does so). With GLIMT_CORELIB_REWRITE=1
the trait listing core_traits.txt is written anew from the block instead of compared, to be
reviewed before it is committed.
"""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, HERE)

from glimtabc import abc as A  # noqa: E402
from glimtabc import abctext, check, compiler  # noqa: E402

import coreshape  # noqa: E402

LIBRARY = os.path.join(ROOT, "vm", "library")
TRAITS_FILE = os.path.join(HERE, "core_traits.txt")

GS3_URI = "http://glimt.org/2006/builtin"
PROXY_URI = "http://glimt.org/2006/glimtscript/glimt/proxy"
API_FIRST = 0xE294
API_LAST = API_FIRST + 78


def compile_core():
    sources = []
    for name, _ in coreshape.SCRIPTS:
        path = os.path.join(LIBRARY, coreshape.FOLDERS.get(name, ""), name)
        with open(path, encoding="utf-8") as f:
            sources.append((path, f.read()))
    return compiler.compile_sources(sources)


class Names:
    """Readable names of a block's table entries."""

    KINDS = {A.TRAIT_SLOT: "var", A.TRAIT_CONST: "const", A.TRAIT_METHOD: "function",
             A.TRAIT_GETTER: "get", A.TRAIT_SETTER: "set", A.TRAIT_CLASS: "class", A.TRAIT_FUNCTION: "function"}

    def __init__(self, abc):
        self.abc = abc

    def string(self, index):
        return self.abc.strings[index - 1].decode("utf-8") if index else ""

    def namespace(self, index):
        """(kind word, uri without its API marker, API version number or None)."""
        ns = self.abc.namespaces[index - 1]
        uri = self.string(ns.name)
        api = None
        if uri and API_FIRST <= ord(uri[-1]) <= API_LAST:
            api = ord(uri[-1]) - API_FIRST + 660
            uri = uri[:-1]
        kind = {A.NS_PACKAGE: "package", A.NS_INTERNAL: "internal", A.NS_PRIVATE: "private",
                A.NS_PROTECTED: "protected", A.NS_STATIC_PROTECTED: "staticprotected",
                A.NS_NAMESPACE: "namespace", A.NS_EXPLICIT: "explicit"}[ns.kind]
        return kind, uri, api

    def qualified(self, index):
        """A class or definition name as package:name (a private one as its namespace's name)."""
        mn = self.abc.multinames[index - 1]
        _, uri, _ = self.namespace(mn.ns)
        return f"{uri}:{self.string(mn.name)}"

    def member(self, index):
        """A member name with its namespace: public, private, internal, GS3, glimt_proxy..."""
        mn = self.abc.multinames[index - 1]
        kind, uri, api = self.namespace(mn.ns)
        if kind == "namespace":
            space = {GS3_URI: "GS3", PROXY_URI: "glimt_proxy"}.get(uri, f"namespace({uri})")
        elif kind == "package":
            space = "public"
        else:
            space = kind
        return f"{space}{f' API({api})' if api else ''} {self.string(mn.name)}"

    def type(self, index):
        if index == 0:
            return "*"
        mn = self.abc.multinames[index - 1]
        if mn.kind == A.MN_TYPENAME:
            return f"{self.type(mn.base)}.<{', '.join(self.type(p) for p in mn.params)}>"
        _, uri, _ = self.namespace(mn.ns)
        name = self.string(mn.name)
        return f"{uri}.{name}" if uri else name

    def constant(self, kind, index):
        if kind == A.CONST_UTF8:
            return '"' + self.string(index) + '"'
        if kind == A.CONST_INT:
            return str(self.abc.ints[index - 1])
        if kind == A.CONST_UINT:
            return str(self.abc.uints[index - 1])
        if kind == A.CONST_DOUBLE:
            import struct
            return repr(struct.unpack("<d", struct.pack("<Q", self.abc.doubles[index - 1]))[0])
        if kind in A.NAMESPACE_KINDS:
            return "namespace " + self.namespace(index)[1]
        return {A.CONST_UNDEFINED: "undefined", A.CONST_NULL: "null", A.CONST_TRUE: "true",
                A.CONST_FALSE: "false"}[kind]

    def signature(self, method_index):
        m = self.abc.methods[method_index]
        params = [self.type(t) for t in m.param_types]
        first_optional = len(params) - len(m.options)
        for i, (value, kind) in enumerate(m.options):
            params[first_optional + i] += " = " + self.constant(kind, value)
        if m.flags & A.METHOD_NEED_REST:
            params.append("...")
        flags = [word for bit, word in ((A.METHOD_NATIVE, "native"), (A.METHOD_NEED_ARGUMENTS, "arguments"),
                                        (A.METHOD_NEED_ACTIVATION, "activation")) if m.flags & bit]
        return f"({', '.join(params)}):{self.type(m.return_type)}" + "".join(" " + f for f in flags)

    def trait(self, trait):
        kind = self.KINDS[trait.kind]
        attrs = "".join(word + " " for bit, word in ((A.ATTR_FINAL, "final"), (A.ATTR_OVERRIDE, "override"))
                        if trait.attrs & bit)
        meta = "".join(" [" + self.metadata(i) + "]" for i in trait.metadata)
        if trait.kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
            value = f" = {self.constant(trait.value_kind, trait.value_index)}" if trait.value_index else ""
            return f"{attrs}{kind} {self.member(trait.name)}:{self.type(trait.type_name)}{value}{meta}"
        if trait.kind == A.TRAIT_CLASS:
            return f"class {self.member(trait.name)}"
        return f"{attrs}{kind} {self.member(trait.name)}{self.signature(trait.method)}{meta}"

    def metadata(self, index):
        md = self.abc.metadata[index]
        items = ", ".join((f"{self.string(k)}=" if k else "") + f'"{self.string(v)}"' for k, v in md.items)
        return f"{self.string(md.name)}({items})"


def trait_listing(block):
    """Every class's instance and class traits and its prototype closures, as text."""
    abc = block.abc
    names = Names(abc)
    closures = [(sym.cpp_name, sym.index) for sym in block.methods if sym.cpp_name and "_closure_" in sym.cpp_name]
    lines = []
    for index, (inst, cls) in enumerate(zip(abc.instances, abc.classes)):
        lines.append(f"class {index} {names.qualified(inst.name)}")
        lines.append(f"  new{names.signature(inst.iinit)}")
        for trait in inst.traits:
            lines.append("  " + names.trait(trait))
        for trait in cls.traits:
            lines.append("  static " + names.trait(trait))
        prefix = next(name for name, i in block.classes if i == index) + "_closure_"
        for cpp_name, method in closures:
            if cpp_name.startswith(prefix):
                lines.append(f"  closure {cpp_name[len(prefix):]}{names.signature(method)}")
    return "\n".join(lines) + "\n"


class CoreLibraryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.block = compile_core()
        cls.abc = cls.block.abc
        cls.names = Names(cls.abc)

    def test_the_loader_takes_the_block(self):
        self.assertEqual(check.check(self.abc), [])

    def test_the_listing_gives_the_same_bytes(self):
        data = A.write_abc(self.abc)
        text = abctext.disassemble(A.read_abc(data))
        self.assertEqual(A.write_abc(abctext.assemble_text(text, "core.abcs")), data)

    def test_the_build_lists_the_scripts_in_order(self):
        listed = os.environ.get("GLIMT_CORELIB_SCRIPTS")
        if listed is None:
            self.skipTest("run outside the build")
        self.assertEqual([name + ".gs" for name in listed.split(",")],
                         [os.path.join(coreshape.FOLDERS.get(name, ""), name) for name, _ in coreshape.SCRIPTS])

    def test_scripts_bind_their_definitions_in_order(self):
        self.assertEqual(len(self.abc.scripts), len(coreshape.SCRIPTS))
        for index, (script, (name, expected)) in enumerate(zip(self.abc.scripts, coreshape.SCRIPTS)):
            with self.subTest(script=index, file=name):
                self.assertEqual([self.names.qualified(t.name) for t in script.traits], expected)

    def test_classes_by_index(self):
        natives = {n.class_index: n for n in self.block.native_classes}
        self.assertEqual(len(self.abc.instances), len(coreshape.CLASSES))
        for index, expected in enumerate(coreshape.CLASSES):
            name, base, interfaces, kind, native_cls, native_instance, compiled, native = expected
            inst, cls = self.abc.instances[index], self.abc.classes[index]
            with self.subTest(index=index, name=name):
                self.assertEqual(self.names.qualified(inst.name), name)
                self.assertEqual(self.names.qualified(inst.super_name) if inst.super_name else None, base)
                self.assertEqual([self.names.qualified(i) for i in inst.interfaces], interfaces)
                flags = {word for bit, word in ((A.CLASS_SEALED, "sealed"), (A.CLASS_FINAL, "final"),
                                                (A.CLASS_INTERFACE, "interface")) if inst.flags & bit}
                if not inst.flags & (A.CLASS_SEALED | A.CLASS_INTERFACE):
                    flags.add("dynamic")
                self.assertEqual(flags, kind)
                record = natives.get(index)
                self.assertEqual((record.cls, record.instance) if record else (None, None),
                                 (native_cls, native_instance))
                self.assertEqual(self.member_counts(inst, cls), (compiled, native))

    def member_counts(self, inst, cls):
        """Compiled methods (those with a body: constructor and class initialiser included) and natives."""
        with_body = {body.method for body in self.abc.bodies}
        methods = [inst.iinit, cls.cinit] + [t.method for t in inst.traits + cls.traits
                                            if t.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER)]
        compiled = sum(1 for m in methods if m in with_body)
        native = sum(1 for m in methods if self.abc.methods[m].flags & A.METHOD_NATIVE)
        return compiled, native

    def test_block_figures(self):
        self.assertEqual(len(self.abc.methods), coreshape.METHOD_COUNT)
        self.assertEqual(sum(1 for m in self.abc.methods if m.flags & A.METHOD_NATIVE),
                         coreshape.NATIVE_METHOD_COUNT)
        # Every method is native, compiled (an empty body) or an interface method without body.
        for body in self.abc.bodies:
            self.assertEqual(body.code, b"")

    def class_index(self, name):
        return next(i for i, inst in enumerate(self.abc.instances) if self.names.qualified(inst.name) == name)

    def traits_of(self, name):
        index = self.class_index(name)
        inst, cls = self.abc.instances[index], self.abc.classes[index]
        return ([self.names.trait(t) for t in inst.traits] + ["static " + self.names.trait(t) for t in cls.traits],
                inst.traits, cls.traits)

    def test_members_that_are_tabled_in_full(self):
        tables = dict(coreshape.INTERFACE_TRAITS)
        tables["__GS3__.vec:Vector$int"] = coreshape.VECTOR_INT_TRAITS
        tables[":String"] = coreshape.STRING_TRAITS
        for name, expected in tables.items():
            with self.subTest(name=name):
                self.assertEqual(self.traits_of(name)[0], expected)

    def test_dispatch_orders(self):
        member = lambda t: self.names.member(t.name).split(" ")[-1]  # noqa: E731
        for name, expected in coreshape.METHOD_ORDER.items():
            with self.subTest(name=name):
                _, inst, _ = self.traits_of(name)
                self.assertEqual([member(t) for t in inst if t.kind != A.TRAIT_SLOT], expected)
        for name, expected in coreshape.STATIC_ORDER.items():
            with self.subTest(name=name, side="static"):
                _, _, statics = self.traits_of(name)
                self.assertEqual([member(t) for t in statics if t.kind == A.TRAIT_METHOD], expected)

    def test_class_constants(self):
        for name, expected in coreshape.CONSTANTS.items():
            with self.subTest(name=name):
                _, _, statics = self.traits_of(name)
                constants = [self.names.trait(t).split(" ", 2)[2] for t in statics if t.kind == A.TRAIT_CONST]
                self.assertEqual(constants, expected)

    def test_class_traits_and_signatures(self):
        text = trait_listing(self.block)
        if os.environ.get("GLIMT_CORELIB_REWRITE"):
            with open(TRAITS_FILE, "w", encoding="utf-8") as f:
                f.write(text)
        with open(TRAITS_FILE, encoding="utf-8") as f:
            expected = f.read()
        self.assertEqual(text.splitlines(), expected.splitlines())


if __name__ == "__main__":
    unittest.main()
