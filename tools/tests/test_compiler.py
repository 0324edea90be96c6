"""What the declaration compiler puts into a block, and how it reports bad source."""

import os
import tempfile
import unittest

from glimtabc import abc as A
from glimtabc import compiler
from glimtabc.errors import ToolError

from .support import compile_text


def string(abc, index):
    return abc.strings[index - 1].decode()


def qname(abc, index):
    mn = abc.multinames[index - 1]
    ns = abc.namespaces[mn.ns - 1]
    return ns.kind, string(abc, ns.name) if ns.name else "", string(abc, mn.name)


def instance_named(abc, name):
    for inst, cls in zip(abc.instances, abc.classes):
        if qname(abc, inst.name)[2] == name:
            return inst, cls
    raise KeyError(name)


def trait_named(abc, traits, name):
    for trait in traits:
        if qname(abc, trait.name)[2] == name:
            return trait
    raise KeyError(name)


class DeclarationsTest(unittest.TestCase):
    def test_class_kinds_become_instance_flags(self):
        abc = compile_text("""
            package p {
                public class Plain {}
                public dynamic class Dyn {}
                public final class Fin {}
                public sealed final class SealedFin {}
                public interface I {}
                class Hidden {}
            }""").abc
        flags = {qname(abc, inst.name)[2]: inst.flags for inst in abc.instances}
        self.assertEqual(flags, {"Plain": 0x09, "Dyn": 0x08, "Fin": 0x0B, "SealedFin": 0x0B, "I": 0x04,
                                 "Hidden": 0x09})
        self.assertEqual(qname(abc, instance_named(abc, "Plain")[0].name), (A.NS_PACKAGE, "p", "Plain"))
        self.assertEqual(qname(abc, instance_named(abc, "Hidden")[0].name), (A.NS_INTERNAL, "p", "Hidden"))
        plain = instance_named(abc, "Plain")[0]
        self.assertEqual(qname(abc, plain.super_name), (A.NS_PACKAGE, "", "Object"))
        self.assertEqual(abc.namespaces[plain.protected_ns - 1].kind, A.NS_PROTECTED)
        self.assertEqual(instance_named(abc, "I")[0].super_name, 0)

    def test_object_comes_before_classes_that_extend_it_implicitly(self):
        abc = compile_text("""
            public class First {}
            public dynamic class Object {}
            """).abc
        self.assertEqual([qname(abc, inst.name)[2] for inst in abc.instances], ["Object", "First"])
        self.assertEqual(abc.instances[0].super_name, 0)

    def test_private_classes_live_in_the_file_private_namespace(self):
        abc = compile_text("""
            package p {
                public class Uses {
                    public var m:MethodClosure;
                }
            }
            private final class MethodClosure {}
            """).abc
        inst = instance_named(abc, "MethodClosure")[0]
        self.assertEqual(qname(abc, inst.name)[:2], (A.NS_PRIVATE, "test"))
        uses = instance_named(abc, "Uses")[0]
        self.assertEqual(uses.traits[0].type_name, inst.name)
        self.assertEqual(abc.scripts[0].traits[1].name, inst.name)
        with self.assertRaises(ToolError) as caught:
            compile_text("package q { public var x:MethodClosure; }", path="other.gs",
                         imports=[("test.gs", "private class MethodClosure {}")])
        self.assertIn("private to test.gs", caught.exception.message)

    def test_bases_and_interfaces_come_first_in_the_class_list(self):
        abc = compile_text("""
            package p {
                public class C extends B implements J {}
                public class B extends A {}
                public interface J extends K {}
                public interface K {}
                public class A {}
            }""").abc
        order = [qname(abc, inst.name)[2] for inst in abc.instances]
        for first, then in [("A", "B"), ("B", "C"), ("K", "J"), ("J", "C")]:
            self.assertLess(order.index(first), order.index(then))
        script = abc.scripts[0]
        for trait in script.traits:
            self.assertEqual(trait.kind, A.TRAIT_CLASS)
            self.assertEqual(qname(abc, abc.instances[trait.class_index].name)[2], qname(abc, trait.name)[2])
        self.assertEqual(sorted(t.slot_id for t in script.traits), [1, 2, 3, 4, 5])

    def test_members_get_their_namespaces_kinds_and_attributes(self):
        abc = compile_text("""
            package p {
                public namespace mine = "urn:mine";
                public class A {
                    public function f():void;
                    public function get g():int;
                    public function set g(v:int):void;
                    protected var pv:int;
                    private var sv:int;
                    var iv:int;
                    mine var nv:int;
                    public static function s():void;
                    protected static function ps():void;
                }
                public class B extends A {
                    override public final function f():void;
                }
            }""").abc
        inst, cls = instance_named(abc, "A")
        kinds = {qname(abc, t.name)[2]: (t.kind, qname(abc, t.name)[0]) for t in inst.traits if t.kind != 3}
        self.assertEqual(kinds, {"f": (A.TRAIT_METHOD, A.NS_PACKAGE), "g": (A.TRAIT_GETTER, A.NS_PACKAGE),
                                 "pv": (A.TRAIT_SLOT, A.NS_PROTECTED), "sv": (A.TRAIT_SLOT, A.NS_PRIVATE),
                                 "iv": (A.TRAIT_SLOT, A.NS_INTERNAL), "nv": (A.TRAIT_SLOT, A.NS_NAMESPACE)})
        self.assertEqual([t.kind for t in inst.traits if qname(abc, t.name)[2] == "g"],
                         [A.TRAIT_GETTER, A.TRAIT_SETTER])
        self.assertEqual({qname(abc, t.name)[2]: qname(abc, t.name)[0] for t in cls.traits},
                         {"s": A.NS_PACKAGE, "ps": A.NS_STATIC_PROTECTED})
        override = trait_named(abc, instance_named(abc, "B")[0].traits, "f")
        self.assertEqual(override.attrs, A.ATTR_FINAL | A.ATTR_OVERRIDE)
        namespace_const = trait_named(abc, abc.scripts[0].traits, "mine")
        self.assertEqual((namespace_const.kind, namespace_const.value_kind), (A.TRAIT_CONST, A.NS_NAMESPACE))
        self.assertEqual(string(abc, abc.namespaces[namespace_const.value_index - 1].name), "urn:mine")

    def test_constant_defaults_take_the_kind_of_their_type(self):
        abc = compile_text("""
            package p {
                public class A {
                    public var a:int = -3;
                    public var b:uint = 3000000000;
                    public var c:Number = 2;
                    public var d:* = 2;
                    public var e:* = 2.5;
                    public var f:Object = 5000000000;
                    public var g:String = "s";
                    public var h:Boolean = true;
                    public var i:Object = null;
                    public var j:* = undefined;
                    public var k:Number = -Infinity;
                    public var l:int;
                    public var m:Number = -0;
                    public var n:* = -0;
                    public var o:int = -0;
                }
            }""").abc
        inst = instance_named(abc, "A")[0]
        kinds = {qname(abc, t.name)[2]: t.value_kind if t.value_index else None for t in inst.traits}
        self.assertEqual(kinds, {"a": A.CONST_INT, "b": A.CONST_UINT, "c": A.CONST_DOUBLE, "d": A.CONST_INT,
                                 "e": A.CONST_DOUBLE, "f": A.CONST_DOUBLE, "g": A.CONST_UTF8, "h": A.CONST_TRUE,
                                 "i": A.CONST_NULL, "j": None, "k": A.CONST_DOUBLE, "l": None,
                                 "m": A.CONST_DOUBLE, "n": A.CONST_DOUBLE, "o": A.CONST_INT})
        negative_zero = abc.doubles[trait_named(abc, inst.traits, "m").value_index - 1]
        self.assertEqual(negative_zero, 0x8000000000000000)
        self.assertEqual(abc.ints[trait_named(abc, inst.traits, "a").value_index - 1], -3)
        self.assertEqual([t.slot_id for t in inst.traits], list(range(1, 16)))

    def test_slot_ids_continue_after_the_slots_of_every_base(self):
        # Bases from the block itself, from an imported block (B extends the imported Far), and a
        # base without slots in between; Class and Object slots count for the statics and the
        # script. The loader refuses an id that falls on an inherited slot.
        imported = ("far.gs", """
            public dynamic class Object { public var o:int; }
            public dynamic class Class { public var k:int; }
            package q {
                public class Far { public var a:int, b:int; public static var s:int; }
            }""")
        abc = compile_text("""
            package p {
                import q.Far;
                public class B extends Far { public var c:int; public function f():void; }
                public class Empty extends B { public function g():void; }
                public class C extends Empty {
                    public var d:int;
                    public const e:int = 1;
                    public static var t:int;
                    public static const u:int = 2;
                }
                public class Plain { public var z:int; }
                public var global:int;
            }""", imports=[imported]).abc

        def ids(traits):
            return {qname(abc, t.name)[2]: t.slot_id for t in traits if t.kind in (A.TRAIT_SLOT, A.TRAIT_CONST)}

        # Object 1 slot, Far 2 more, B 1 more, Empty none.
        self.assertEqual(ids(instance_named(abc, "B")[0].traits), {"c": 4})
        c_inst, c_cls = instance_named(abc, "C")
        self.assertEqual(ids(c_inst.traits), {"d": 5, "e": 6})
        self.assertEqual(ids(instance_named(abc, "Plain")[0].traits), {"z": 2})
        # Class objects extend Class (with Object): statics start after its 2 slots.
        self.assertEqual(ids(c_cls.traits), {"t": 3, "u": 4})
        # The script object extends Object; classes are numbered with the script's slots.
        script_ids = sorted(t.slot_id for t in abc.scripts[0].traits)
        self.assertEqual(script_ids, [2, 3, 4, 5, 6])

    def test_method_flags_defaults_and_compiled_figures(self):
        abc = compile_text("""
            package p {
                public class A {
                    public function opt(a:int, b:String = "x", c:Boolean = false):void;
                    public function rest(a:int, ...more):void;
                    [native("natFn")]
                    public native function nat(a:Number):Number;
                    public function args(a:*):* body(arguments, activation, maxstack=5, initscope=2, maxscope=4);
                    public function caught():void body(catch(Error, e), catch(*));
                }
            }""").abc
        inst = instance_named(abc, "A")[0]

        def method(name):
            return abc.methods[trait_named(abc, inst.traits, name).method]

        def body(name):
            index = trait_named(abc, inst.traits, name).method
            return next((b for b in abc.bodies if b.method == index), None)

        self.assertEqual(method("opt").flags, A.METHOD_HAS_OPTIONAL)
        self.assertEqual([kind for _, kind in method("opt").options], [A.CONST_UTF8, A.CONST_FALSE])
        self.assertEqual(method("rest").flags, A.METHOD_NEED_REST)
        self.assertEqual(len(method("rest").param_types), 1)
        self.assertEqual(method("nat").flags, A.METHOD_NATIVE)
        self.assertIsNone(body("nat"))
        self.assertEqual(method("args").flags, A.METHOD_NEED_ARGUMENTS | A.METHOD_NEED_ACTIVATION)
        figures = lambda b: (b.max_stack, b.local_count, b.init_scope_depth, b.max_scope_depth, b.code)
        self.assertEqual(figures(body("opt")), (1, 4, 0, 1, b""))
        self.assertEqual(figures(body("rest")), (1, 3, 0, 1, b""))
        self.assertEqual(figures(body("args")), (5, 3, 2, 4, b""))
        self.assertEqual([(e.from_, e.to, e.target) for e in body("caught").exceptions], [(0, 0, 0), (0, 0, 0)])
        self.assertEqual(body("caught").exceptions[1].exc_type, 0)

    def test_asm_figures_follow_the_code(self):
        abc = compile_text("""
            package p {
                public function f(a:int, b:int):int asm {
                    getlocal0
                    pushscope
                    getlocal1
                    getlocal2
                    iflt less
                    getlocal1
                    getlocal2
                    getlocal 4
                    callproperty max, 2
                    returnvalue
                  less:
                    newobject 0
                    setlocal3
                    getlocal2
                    returnvalue
                }
            }""").abc
        body = next(b for b in abc.bodies if b.code)
        self.assertEqual((body.max_stack, body.local_count, body.init_scope_depth, body.max_scope_depth),
                         (3, 5, 0, 1))

    def test_api_metadata_marks_the_namespace_of_the_definition(self):
        abc = compile_text("""
            package p {
                [API("3")]
                public class A {
                    [API("78")] public function f():void;
                    public function g():void;
                    [API("0")] public static var v:int;
                }
            }""").abc
        inst, cls = instance_named(abc, "A")
        self.assertEqual(qname(abc, inst.name), (A.NS_PACKAGE, "p\ue297", "A"))
        self.assertEqual(qname(abc, abc.scripts[0].traits[0].name), (A.NS_PACKAGE, "p\ue297", "A"))
        self.assertEqual(qname(abc, inst.traits[0].name), (A.NS_PACKAGE, "\ue2e2", "f"))
        self.assertEqual(qname(abc, inst.traits[1].name), (A.NS_PACKAGE, "", "g"))
        self.assertEqual(qname(abc, cls.traits[0].name), (A.NS_PACKAGE, "\ue294", "v"))
        # The metadata stays in the block.
        self.assertEqual(string(abc, abc.metadata[inst.traits[0].metadata[0]].name), "API")

    def test_api_version_numbers_map_to_indexes(self):
        abc = compile_text("""
            package p {
                public class A {
                    [API("680")] public function f():void;
                    [API("738")] public function g():void;
                }
            }""").abc
        inst, _ = instance_named(abc, "A")
        self.assertEqual(qname(abc, inst.traits[0].name), (A.NS_PACKAGE, "\ue2a8", "f"))
        self.assertEqual(qname(abc, inst.traits[1].name), (A.NS_PACKAGE, "\ue2e2", "g"))

    def test_classes_first_numbers_a_later_script_first(self):
        block = compiler.compile_sources([
            ("one.gs", "package p { public class A {} }"),
            ("two.gs", 'script classes first;\nscript private "two.as$0";\n'
                       "public class Object {}\nprivate class Hidden {}"),
        ])
        abc = block.abc
        names = [qname(abc, inst.name)[2] for inst in abc.instances]
        self.assertEqual(names, ["Object", "Hidden", "A"])
        # The scripts keep file order: the first script defines A.
        self.assertEqual(qname(abc, abc.scripts[0].traits[0].name)[2], "A")
        hidden = abc.namespaces[abc.multinames[abc.instances[1].name - 1].ns - 1]
        self.assertEqual((hidden.kind, string(abc, hidden.name)), (A.NS_PRIVATE, "two.as$0"))

    def test_included_files_are_part_of_the_script(self):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "parts"))
            with open(os.path.join(folder, "parts", "b.gs"), "w") as f:
                f.write("public class B {}\nprivate class Hidden {}\n")
            with open(os.path.join(folder, "parts", "bad.gs"), "w") as f:
                f.write("script classes first;\npublic class C {}\n")
            main = os.path.join(folder, "main.gs")
            block = compiler.compile_sources([
                (main, 'script private "main.as$0";\npublic class A {}\nscript include "parts/b.gs";\n'
                       "public class D {}"),
            ])
            abc = block.abc
            self.assertEqual([qname(abc, inst.name)[2] for inst in abc.instances], ["A", "B", "Hidden", "D"])
            self.assertEqual(len(abc.scripts), 1)
            hidden = abc.namespaces[abc.multinames[abc.instances[2].name - 1].ns - 1]
            self.assertEqual((hidden.kind, string(abc, hidden.name)), (A.NS_PRIVATE, "main.as$0"))

            for text, message in (('script include "parts/missing.gs";', "cannot read included file"),
                                  ('script include "parts/bad.gs";', "definitions only"),
                                  ("script include parts;", "as a string")):
                with self.subTest(text=text):
                    with self.assertRaisesRegex(ToolError, message):
                        compiler.compile_sources([(main, text)])

    def test_asm_figures_cover_exception_handlers(self):
        abc = compile_text("""
            package p {
                public function f():* asm {
                    .catch start, end, handler
                  start:
                    returnvoid
                  end:
                  handler:
                    getlocal0
                    pushscope
                    getlocal0
                    getlocal0
                    newarray 3
                    returnvalue
                }
            }""").abc
        body = next(b for b in abc.bodies if b.code)
        self.assertEqual((body.max_stack, body.max_scope_depth), (3, 1))
        self.assertEqual([(e.from_, e.to, e.target) for e in body.exceptions], [(0, 1, 1)])

    def test_native_metadata_stays_in_the_block(self):
        abc = compile_text("""
            package p {
                [native(cls="AClass", instance="AObject", methods="auto")]
                [Other(key="v", "bare")]
                public class A {
                    public native function f():void;
                }
            }""").abc
        trait = abc.scripts[0].traits[0]
        names = [string(abc, abc.metadata[i].name) for i in trait.metadata]
        self.assertEqual(names, ["native", "Other"])
        other = abc.metadata[trait.metadata[1]]
        self.assertEqual([(string(abc, k) if k else None, string(abc, v)) for k, v in other.items],
                         [("key", "v"), (None, "bare")])


class SourceErrorsTest(unittest.TestCase):
    CASES = [
        ("package p { public class A { public var x:Nope; } }", 1, "unknown type Nope"),
        ("package p {\n public class A {\n  public function f() { return 1; }\n }\n}", 3,
         "script statements are not compiled here"),
        ("package p {\n public interface I {}\n public class A extends I {}\n}", 3, "extends interface I"),
        ("package p {\n public class A {}\n public class B implements A {}\n}", 3, "which is not an interface"),
        ("package p {\n public interface I {\n  function f():void body(maxstack=1);\n }\n}", 3,
         "an interface method has no body"),
        ("package p {\n public class A {\n  public native function f():void body();\n }\n}", 3,
         "a native method has no body"),
        ("package p {\n public class A {\n  public native function f():void;\n }\n}", 3, "needs its handler"),
        ("package p {\n public class A {}\n}\npackage p {\n public class A {}\n}", 5, "declared twice"),
        ("package p {\n public class A {\n  public function get x(a:int):int;\n }\n}", 3,
         "a getter takes no parameters"),
        ("package p {\n public class A {\n  public function set x(a:int, b:int):void;\n }\n}", 3,
         "a setter takes one parameter"),
        ("package p {\n public class A {\n  public var x:int = 1.5;\n }\n}", 3, "1.5 is not an int"),
        ("package p {\n public class A {\n  public var x:uint = -1;\n }\n}", 3, "-1 is not a uint"),
        ("package p {\n public class A {\n  public var x:int = \"s\";\n }\n}", 3, "a string is not a int"),
        ('package p {\n [native(cls="C", bogus="1")]\n public class A {}\n}', 2, "unknown native class key"),
        ('package p {\n [native(instance="I")]\n public class A {}\n}', 2, "cls="),
        ('package p {\n [native(cls="C; int x")]\n public class A {}\n}', 2, "is not a C++ type name"),
        ('package p {\n [native(cls="C", instanceSlots="a.b")]\n public class A {}\n}', 2,
         "is not a C++ member name"),
        ('package p {\n [native("f(); g")]\n public native function f():void;\n}', 2, "is not a C++ name"),
        ("package p {\n public class A {\n  public function f(...r):void body(arguments);\n }\n}", 3,
         "either a rest parameter or arguments"),
        ("package p {\n public class A {\n  public function f(a = 1, b):void;\n }\n}", 3, "needs a default"),
        ("package p {\n public class A {\n  public function get_x():void;\n  public function get x():int;\n"
         " }\n}", 4, "two methods get the C++ name p_A_get_x"),
        ("package p {\n public class A extends B {}\n public class B extends A {}\n}", 2,
         "inherits from itself"),
        ("package p {\n use namespace q;\n}", 2, "'use namespace' is not supported"),
        ("package p {\n public class A {\n  public var x:int\n }\n}", 4, "expected ';'"),
        ("package p {\n public class A {", 2, "class A not closed"),
        ("package p {\n public function f():void asm {\n  getlocal0\n  frobnicate 3\n }\n}", 4,
         "unknown instruction frobnicate"),
        ("package p {\n public function f():void asm {\n  jump nowhere\n }\n}", 3, "undefined label nowhere"),
        ("package p {\n public function f():void asm {\n  pushbyte 300\n }\n}", 3, "out of range"),
        ("package p {\n public function f():void asm {\n  getproperty\n }\n}", 3, "takes 1 operand"),
        ("package p {\n public function f():void asm {\n  pop\n }\n}", 3, "pops from an empty stack"),
        ("package p {\n public var x:int = 1;\n", 3, "package block not closed"),
        ("package p {\n public class A {\n  function f(a:int = -x):void;\n }\n}", 3, "minus sign"),
        ("package p {\n public var s:String = \"a\\qb\";\n}", 2, "unknown escape"),
        ("package p {\n public class A {\n  public override static function f():void;\n }\n}", 3,
         "neither final nor override"),
        ("package p {\n public class A {\n  public static var x:int;\n  static init;\n  static init;\n }\n}", 5,
         "declared twice"),
        ("package p {\n public class A {\n  public native var x:int;\n }\n}", 3, "does not apply to a variable"),
        ("package p {\n\n public var x:int = 1 ~ 2;\n}", 3, "unexpected character '~'"),
        ("package p {\n public final class A {}\n public class B extends A {}\n}", 3,
         "cannot extend final class A"),
        ("package p {\n public class A {\n  [ExecPolicy(OSR=\"soon\")]\n  public function f():void;\n }\n}", 3,
         "OSR takes an integer"),
        ('package p {\n [native(cls="C")]\n public interface I {}\n}', 2, "an interface has no native types"),
        ("package p {\n public class A {\n  public var x:int;\n  public function x():void;\n }\n}", 4,
         "x is defined twice in class A"),
        ("package p {\n public class A {\n  public static var x:int;\n  public static const x:int;\n"
         " }\n}", 4, "x is defined twice in the statics of class A"),
        ("package p {\n public var A:int;\n public class A {}\n}", 3, "A is defined twice in the script"),
        ('package p {\n public class A {\n  [native("f")]\n  public function f():void;\n }\n}', 3,
         "native metadata belongs to native"),
        ('package p {\n public class A {\n  [API("79")]\n  public function f():void;\n }\n}', 3,
         "API metadata names one version"),
        ('package p {\n public class A {\n  [API("659")]\n  public function f():void;\n }\n}', 3,
         "API metadata names one version"),
        ('package p {\n public class A {\n  [API("739")]\n  public function f():void;\n }\n}', 3,
         "API metadata names one version"),
        ('script private "a";\nscript private "b";\n', 2, "the private namespace is named twice"),
        ('script classes last;\n', 1, "expected 'first'"),
        ('package p {\n public class A {\n  [API("1")]\n  private function f():void;\n }\n}', 4,
         "private definitions carry no API version"),
    ]

    def test_bad_source_is_reported_at_its_line(self):
        for text, line, message in self.CASES:
            with self.subTest(message=message):
                with self.assertRaises(ToolError) as caught:
                    compile_text(text, path="bad.gs")
                error = caught.exception
                self.assertEqual((error.path, error.line), ("bad.gs", line), str(error))
                self.assertIn(message, error.message)


if __name__ == "__main__":
    unittest.main()


class InterpretedBlockTest(unittest.TestCase):
    SOURCE = """
        package p {
            public class Derived extends Base {
                public function Derived(a:int);
                public function f():int;
                public function g():int asm {
                    pushbyte 7
                    returnvalue
                }
            }
            public interface I {}
            public class Base implements I {}
        }"""

    def test_methods_without_bodies_get_bytecode(self):
        from glimtabc import abctext, bytecode
        from glimtabc import compiler
        block = compiler.compile_sources([("test.gs", self.SOURCE)], interpreted=True)
        abc = block.abc
        self.assertEqual({sym.kind for sym in block.methods}, {"bytecode", "interface"})

        def code(method):
            body = next(b for b in abc.bodies if b.method == method)
            return [(instr.name, instr.operands) for _, instr in bytecode.decode(body.code)], body

        derived, _ = instance_named(abc, "Derived")
        self.assertEqual(code(derived.iinit)[0], [("getlocal0", []), ("pushscope", []), ("getlocal0", []),
                                                  ("constructsuper", [0]), ("returnvoid", [])])
        self.assertEqual(code(trait_named(abc, derived.traits, "g").method)[0], [("pushbyte", [7]),
                                                                               ("returnvalue", [])])
        script_code, body = code(abc.scripts[0].init)
        names = [(name, abctext.Namer(abc).multiname(ops[0]) if name in ("getlex", "initproperty") else ops)
                 for name, ops in script_code]
        order = [qname(abc, inst.name)[2] for inst in abc.instances]
        self.assertEqual(names, [
            ("getlocal0", []), ("pushscope", []),
            ("getscopeobject", [0]), ("pushnull", []), ("newclass", [order.index("I")]),
            ("initproperty", 'package("p")::"I"'),
            ("getscopeobject", [0]), ("getlex", 'package("")::"Object"'), ("pushscope", []),
            ("getlex", 'package("")::"Object"'), ("newclass", [order.index("Base")]), ("popscope", []),
            ("initproperty", 'package("p")::"Base"'),
            ("getscopeobject", [0]), ("getlex", 'package("")::"Object"'), ("pushscope", []),
            ("getlex", 'package("p")::"Base"'), ("pushscope", []), ("getlex", 'package("p")::"Base"'),
            ("newclass", [order.index("Derived")]), ("popscope", []), ("popscope", []),
            ("initproperty", 'package("p")::"Derived"'), ("returnvoid", [])])
        self.assertEqual((body.max_stack, body.local_count, body.max_scope_depth), (2, 1, 3))

    def test_catch_entries_need_code(self):
        from glimtabc import compiler
        with self.assertRaises(ToolError) as caught:
            compiler.compile_sources([("t.gs", "package p {\n public function f():void body(catch(*));\n}")],
                                     interpreted=True)
        self.assertEqual(caught.exception.line, 2)
