"""C++ glue: digest and stub, the naming convention of compiled methods, machine forms and thunks."""

import hashlib
import re
import unittest

from glimtabc import abc as A
from glimtabc import abctext, cppgen

from .support import CORPUS, NATIVE_SAMPLE, compile_files, compile_text


def generated(block, **options):
    data = A.write_abc(block.abc)
    return cppgen.generate(block, data, "sample", "sample", **options)


class DigestTest(unittest.TestCase):
    def test_digest_and_stub_name_the_block_bytes(self):
        block = compile_files([NATIVE_SAMPLE])
        data = A.write_abc(block.abc)
        sha = hashlib.sha1(data).digest()
        self.assertEqual(cppgen.digest(data), sha)
        stub = cppgen.stub_bytes(data)
        self.assertEqual(len(stub), 24)
        self.assertEqual(stub[:4], b"\0\0\0\0")
        self.assertEqual(stub[4:], sha)
        _, source = generated(block)
        self.assertIn("{ " + ", ".join(f"0x{b:02x}" for b in sha) + " }", source)
        self.assertIn(f"    {len(data)},\n", source)
        # The bytes in the source are the bytes of the block.
        literal = source[source.index(f"abcBytes[{len(data) + 1}] ="):source.index(";", source.index("abcBytes"))]
        pieces = re.findall(r'"((?:\\x[0-9a-f]{2})*)"', literal)
        self.assertEqual(bytes.fromhex("".join(pieces).replace("\\x", "")), data)


class NamingTest(unittest.TestCase):
    def test_compiled_methods_are_named_from_package_class_and_member(self):
        header, _ = generated(compile_files(CORPUS))
        names = set(re.findall(r"^\S+\s+(\w+)\(", header, re.M))
        expected = {
            "glimt_geom_Shape_iinit", "glimt_geom_Shape_cinit", "glimt_geom_Shape_get_area",
            "glimt_geom_Shape_set_area", "glimt_geom_Shape_protected_layout", "glimt_geom_Shape_private_check",
            "glimt_geom_Shape_internal_locked", "glimt_geom_Shape_static_protected_make",
            "glimt_geom_Shape_static_create", "glimt_geom_Circle_get_area", "glimt_geom_distance",
            "Object_GS3_hasOwnProperty", "Object_closure_toString", "Object_cinit", "Math_cinit",
            "Shapes_script_init", "Empty_script_init", "Core_script_init", "glimt_test_Looper_custom_tagged",
            "glimt_events_IEventDispatcher_cinit",
        }
        self.assertEqual(expected - names, set())
        # Natives, interface methods and methods with bytecode have no compiled function.
        for absent in ("Object_GS3__private", "glimt_events_IEventDispatcher_dispatchEvent",
                       "glimt_events_IEventDispatcher_iinit", "glimt_test_Looper_sum", "glimt_test_Looper_iinit",
                       "Bytecode_script_init"):
            self.assertNotIn(absent, names)

    def test_prototypes_follow_the_calling_convention(self):
        header, _ = generated(compile_files(CORPUS))
        prototypes = {m.group(2): m.group(0) for m in re.finditer(r"^(\S+) (\w+)\((.*)\);$", header, re.M)}
        cases = {
            "glimt_geom_Shape_iinit": "Atom glimt_geom_Shape_iinit(ScriptObject* receiver, double p1, int32_t p2, "
                                      "Atom* rest, uint32_t restCount, MethodEnv* env);",
            "glimt_geom_Shape_protected_layout": "Atom glimt_geom_Shape_protected_layout(ScriptObject* receiver, "
                                                 "Atom p1, Atom p2, Atom* arguments, uint32_t argumentsCount, "
                                                 "MethodEnv* env);",
            "glimt_geom_Shape_get_area": "double glimt_geom_Shape_get_area(ScriptObject* receiver, MethodEnv* env);",
            "glimt_geom_Shape_static_create": "ScriptObject* glimt_geom_Shape_static_create(ClassClosure* receiver, "
                                              "String* p1, double p2, MethodEnv* env);",
            "glimt_geom_distance": "double glimt_geom_distance(ScriptObject* receiver, ScriptObject* p1, "
                                   "ScriptObject* p2, MethodEnv* env);",
            "Object_GS3_hasOwnProperty": "bool Object_GS3_hasOwnProperty(Atom receiver, Atom p1, MethodEnv* env);",
            "Object_closure_toString": "String* Object_closure_toString(Atom receiver, MethodEnv* env);",
            "Object_cinit": "Atom Object_cinit(ObjectClass* receiver, MethodEnv* env);",
            "glimt_geom_Shape_set_area": "Atom glimt_geom_Shape_set_area(ScriptObject* receiver, double p1, "
                                         "MethodEnv* env);",
        }
        for name, text in cases.items():
            self.assertEqual(prototypes.get(name), text)

    def test_native_instance_types_reach_subclasses_and_parameters(self):
        header, source = generated(compile_text("""
            package p {
                [native(cls="EventClass", instance="EventObject")]
                public class Event {
                    public native function clone():Event;
                }
                public class Sub extends Event {
                    public function f(e:Event, s:Sub, n:Namespace, b:Boolean, u:uint):Event;
                }
            }"""))
        self.assertIn("EventObject* p_Sub_f(EventObject* receiver, EventObject* p1, EventObject* p2, "
                      "Namespace* p3, bool p4, uint32_t p5, MethodEnv* env);", header)
        self.assertIn("namespace pondrak { class EventObject; }", header)
        self.assertIn("return static_cast<EventObject*>(receiver)->clone();", source)
        self.assertIn("{ &EventClass::createClassClosure, 0, static_cast<uint16_t>(sizeof(EventClass)), 0, "
                      "static_cast<uint16_t>(sizeof(EventObject)), 0, 0, 0, 0 }", source)

    def test_typed_vectors_take_their_vector_class_type(self):
        header, _ = generated(compile_text("""
            package __GS3__.vec {
                [native(cls="IntVectorClass", instance="IntVectorObject")]
                public final class Vector$int {}
                [native(cls="ObjectVectorClass", instance="ObjectVectorObject")]
                public final class Vector$object {}
            }
            package p {
                public function f(a:Vector.<int>, b:Vector.<String>, c:Vector.<Number>):Vector.<int>;
            }"""))
        self.assertIn("IntVectorObject* p_f(ScriptObject* receiver, IntVectorObject* p1, ObjectVectorObject* p2, "
                      "ScriptObject* p3, MethodEnv* env);", header)

    def test_natives_of_one_signature_share_a_thunk(self):
        _, source = generated(compile_text("""
            package p {
                [native(cls="AClass", instance="AObject", methods="auto")]
                public class A {
                    public native function f(x:int, s:String = "a"):A;
                    public native function g(y:int, t:String = "a"):Error;
                    public native function h(y:int, t:String = "b"):A;
                    public native function k(y:uint, t:String = "a"):A;
                }
            }"""))
        thunks = dict(re.findall(r"\{ reinterpret_cast<CompiledMethodProc>\(&handler(\d+)\), 0, (\w+), \d+ \}",
                                 source))
        self.assertEqual(len(thunks), 4)
        names = [thunks[str(i)] for i in sorted(int(k) for k in thunks)]
        # f and g differ only in pointer types; h has another default, k another parameter type.
        self.assertEqual(names[0], names[1])
        self.assertEqual(len(set(names)), 3)

    def test_bad_defaults_for_native_parameters_are_refused(self):
        from glimtabc.errors import ToolError
        for declaration in ['a:Namespace = "text"', "a:* = 1.5", "a:* = NaN", "a:* = -0"]:
            with self.subTest(declaration=declaration):
                block = compile_text(f"""
                    package p {{
                        [native("f")]
                        public native function f({declaration}):void;
                    }}""")
                with self.assertRaises(ToolError) as caught:
                    generated(block)
                self.assertEqual((caught.exception.path, caught.exception.line), ("test.gs", 4))


class IndexConstantsTest(unittest.TestCase):
    def test_pool_entries_classes_and_methods_get_constants(self):
        block = compile_files([NATIVE_SAMPLE])
        abc = block.abc
        header, _ = generated(block)
        constants = dict((name, int(value)) for name, value in
                         re.findall(r"inline constexpr uint32_t (\w+) = (\d+);", header))
        namer = abctext.Namer(abc)
        self.assertEqual(namer.multiname(constants["PROTOTYPE"]), 'package("")::"prototype"')
        self.assertEqual(namer.multiname(constants["COUNTER"]), 'package("glimt.sample")::"Counter"')
        self.assertEqual(namer.multiname(constants["TO_STRING"]),
                         '[package(""), namespace("http://glimt.org/2006/builtin")]::"toString"')
        self.assertEqual(abc.strings[constants["GREETING"] - 1], b'hello, "world"')
        self.assertEqual(abc.ints[constants["BIG"] - 1], 100000)
        self.assertEqual(abc.uints[constants["HUGE"] - 1], 4000000000)
        self.assertEqual(abc.doubles[constants["HALF"] - 1], 0x3FE0000000000000)
        self.assertEqual(namer.namespace(constants["BUILTIN"]), 'namespace("http://glimt.org/2006/builtin")')
        self.assertEqual(abc.instances[constants["classIndex_glimt_sample_Counter"]].name, constants["COUNTER"])
        closure = constants["methodIndex_glimt_sample_Counter_closure_toString"]
        self.assertEqual(abc.strings[abc.methods[closure].name - 1], b"toString")

    def test_pool_faults(self):
        from glimtabc.errors import ToolError
        for text, line, message in [
                ("pool {\n name A = x;\n name A = y;\n}", 3, "pool constant A is defined twice"),
                ("pool {\n int A = 1.5;\n}", 2, "expected an integer"),
                ("pool {\n float A = 1;\n}", 2, "unknown table kind float"),
                ("pool {\n name A = nowhere::x;\n}", 2, "unknown namespace nowhere"),
                ("pool {\n name A = x\n}", 3, "expected ';'"),
                ("pool {\n string A = #40;\n}", 2, "string 40 is not in the block")]:
            with self.subTest(message=message):
                with self.assertRaises(ToolError) as caught:
                    compile_text(text, path="p.gs")
                self.assertEqual(caught.exception.line, line, str(caught.exception))
                self.assertIn(message, caught.exception.message)


class TablesTest(unittest.TestCase):
    def test_tables_cover_every_method_and_end_with_minus_one(self):
        block = compile_files([NATIVE_SAMPLE])
        _, source = generated(block, dependencies=["other"])
        table = source[source.index("compiledMethodTable["):source.index("argumentsFlagTable")]
        self.assertEqual(table.count("// "), len(block.methods))
        # Every compiled method is called through a thunk of its own type; the others have none.
        thunks = source[source.index("compiledThunkTable["):]
        thunks = thunks[:thunks.index("};")]
        compiled = [s for s in block.methods if s.kind == "compiled"]
        self.assertEqual(len(re.findall(r"^    callThunk\d+, //", thunks, re.M)), len(compiled))
        self.assertEqual(thunks.count("    nullptr, //"), len(block.methods) - len(compiled))
        natives = [s for s in block.methods if s.kind == "native"]
        records = re.findall(r"^    \{ reinterpret_cast<CompiledMethodProc>\(&handler(\d+)\), 0, .*?, (\d+) \}",
                             source, re.M)
        self.assertEqual([int(b) for _, b in records], [s.index for s in natives])
        self.assertIn("    { nullptr, 0, nullptr, -1 },", source)
        self.assertIn("    { nullptr, -1, 0, 0, 0, 0, 0, 0, 0 },", source)
        self.assertIn("namespace pondrak::other { extern CompiledAbcDescriptor descriptor; }", source)
        self.assertIn('const char* const packageNames[] = {\n    "glimt.sample",\n    nullptr,\n};', source)
        self.assertIn("CompiledAbcDescriptor* const dependencyTable[] = { &pondrak::other::descriptor };",
                      source)


if __name__ == "__main__":
    unittest.main()
