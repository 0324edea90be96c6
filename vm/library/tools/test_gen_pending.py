"""The generated bodies: 1001 for what no source defines, nothing for a class initializer that
the declarations do not ask for, the base's constructor for a class that declares none, and no
body at all for what a source defines; accessors marked as standing for a field or a data member
read or write it."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gen_pending  # noqa: E402

DECLARATIONS = """
package glimt.sample {
    public class Plain {
        public function Plain();
        public function get size():int;
    }
    public class Initialised {
        public function Initialised();
        static init;
    }
    public class Written {
        public function Written();
    }
    public class Implicit {
    }
    public class Derived extends Plain {
    }
    public class Counted {
        public function Counted(start:int);
    }
    public class FromCounted extends Counted {
    }
    public class Qualified {
        public function Qualified();
        public function get name():String;
    }
}
"""

SOURCE = """
Atom glimt_sample_Written_cinit(ClassClosure*, MethodEnv*)
{
    return trueAtom;
}

::pondrak::String* glimt_sample_Qualified_get_name(ScriptObject*, MethodEnv*)
{
    return nullptr;
}
"""


def pending_of(name, declarations, source, marked_only=False):
    """The block of the declarations and the generated file, given one source defining some of
    their methods."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name + ".cpp")
        with open(path, "w", encoding="utf-8") as f:
            f.write(source)
        block = gen_pending.compiler.compile_sources([(name + ".gs", declarations)], [])
        free, members, bases = gen_pending.defined_names([path])
        return block, gen_pending.pending_text(block, "sample", [], free, members, bases, marked_only)


def assert_refused(test, declarations, message):
    """The declarations do not compile, and the compiler's message says why."""
    with test.assertRaises(gen_pending.compiler.ToolError) as caught:
        gen_pending.compiler.compile_sources([("Sample.gs", declarations)], [])
    test.assertIn(message, str(caught.exception))


def body_of(text, name):
    start = text.index(name + "(")
    return text[text.index("{", start):text.index("}", start) + 1]


class PendingBodies(unittest.TestCase):
    def test_bodies_follow_the_declarations_and_the_sources(self):
        block, text = pending_of("Sample", DECLARATIONS, SOURCE)
        # A class without `static init` has nothing to initialise.
        self.assertIn("return undefinedAtom;", body_of(text, "glimt_sample_Plain_cinit"))
        # Declared initializers, constructors and members nobody wrote are not built yet.
        for name in ("glimt_sample_Initialised_cinit", "glimt_sample_Plain_iinit", "glimt_sample_Plain_get_size",
                     "glimt_sample_Written_iinit"):
            self.assertIn("throwNotImplemented", body_of(text, name), name)
        # A class without a constructor runs its base's: nothing over Object, the base's compiled
        # constructor when it takes no arguments; one that needs arguments is not built yet.
        self.assertIn("return undefinedAtom;", body_of(text, "glimt_sample_Implicit_iinit"))
        self.assertIn("return glimt_sample_Plain_iinit(receiver, env);", body_of(text, "glimt_sample_Derived_iinit"))
        self.assertIn("throwNotImplemented", body_of(text, "glimt_sample_FromCounted_iinit"))
        # What a source defines gets no generated body, whatever its return type is spelt like.
        self.assertNotIn("glimt_sample_Written_cinit", text)
        self.assertNotIn("glimt_sample_Qualified_get_name", text)


FIELD_DECLARATIONS = """
package glimt.sample {
    public class Options {
        private var _title:String;
        private var _count:uint;
        private var _shown:Boolean;
        [field("_title")] public function get title():String;
        [field("_title")] public function set title(value:String):void;
        [field("_count")] public function get count():Number;
        [field("_shown")] public function get shown():Boolean;
        [field("_shown")] public function set shown(value:Boolean):void;
    }
}
"""

FIELD_SOURCE = """
Atom glimt_sample_Options_set_shown(ScriptObject* receiver, bool value, MethodEnv* env)
{
    return undefinedAtom;
}
"""


class FieldAccessors(unittest.TestCase):
    def test_marked_accessors_read_and_write_their_field_unless_a_source_writes_them(self):
        block, text = pending_of("Options", FIELD_DECLARATIONS, FIELD_SOURCE)
        self.assertIn('return fieldValue<String*>(receiver, "_title", env);', body_of(text, "glimt_sample_Options_get_title"))
        self.assertIn('setFieldValue(receiver, "_title", value, env);', body_of(text, "glimt_sample_Options_set_title"))
        # A getter may answer a uint field as a Number.
        self.assertIn('return fieldValue<double>(receiver, "_count", env);', body_of(text, "glimt_sample_Options_get_count"))
        self.assertIn('return fieldValue<bool>(receiver, "_shown", env);', body_of(text, "glimt_sample_Options_get_shown"))
        self.assertNotIn("glimt_sample_Options_set_shown", text)
        self.assertIn('#include "vm/library/ScriptFields.h"', text)
        # The marks tell the build what to write; the block itself carries no such metadata.
        names = [block.abc.strings[m.name - 1].decode() for m in block.abc.metadata]
        self.assertNotIn("field", names)

    def test_a_mark_that_cannot_stand_for_a_field_is_refused(self):
        cases = {
            '[field("_other")] public function get title():String;': "declares no instance variable _other",
            '[field("_title")] public function get title():int;': "not the type of _title",
            '[field("_count")] public function set count(value:Number):void;': "not the type of _count",
            '[field("_title")] public function title():String;': "compiled getters and setters",
            '[field("_title")] public static function get title():String;': "compiled getters and setters",
            '[field("_title")] public native function get title():String;': "compiled getters and setters",
            '[field] public function get title():String;': "names one field",
            '[field("_title", "_count")] public function get title():String;': "names one field",
        }
        for member, message in cases.items():
            text = f"""
package glimt.sample {{
    [native(cls="::sample::OptionsClass", instance="::sample::OptionsObject", methods="auto")]
    public class Options {{
        private var _title:String;
        private var _count:uint;
        {member}
    }}
}}
"""
            with self.subTest(member=member):
                assert_refused(self, text, message)


MEMBER_DECLARATIONS = """
package glimt.sample {
    [native(cls="::sample::RulerClass", instance="::sample::RulerObject", methods="auto")]
    public class Ruler {
        private var _unit:String;
        [member("length")] public function get length():Number;
        [member("length")] public function set length(value:Number):void;
        [member("label")] public function get label():String;
        public function get unit():String;
        public function get mark():String;
    }
}
"""

MEMBER_SOURCE = """
String* glimt_sample_Ruler_get_label(::sample::RulerObject* receiver, MethodEnv*)
{
    return receiver->label;
}
"""


class MemberAccessors(unittest.TestCase):
    def test_marked_accessors_read_and_write_their_member_unless_a_source_writes_them(self):
        block, text = pending_of("Ruler", MEMBER_DECLARATIONS, MEMBER_SOURCE)
        self.assertIn("double glimt_sample_Ruler_get_length(::sample::RulerObject* receiver, MethodEnv* env)", text)
        self.assertIn("return receiver->length;", body_of(text, "glimt_sample_Ruler_get_length"))
        self.assertIn("receiver->length = value;", body_of(text, "glimt_sample_Ruler_set_length"))
        self.assertNotIn("glimt_sample_Ruler_get_label", text)
        self.assertNotIn("ScriptFields.h", text)
        names = [block.abc.strings[m.name - 1].decode() for m in block.abc.metadata]
        self.assertNotIn("member", names)

    def test_unmarked_accessors_know_what_a_mark_could_name(self):
        block = gen_pending.compiler.compile_sources([("Ruler.gs", MEMBER_DECLARATIONS)], [])
        by_name = {sym.cpp_name: sym for sym in block.methods if sym.cpp_name}
        # The String variable fits the String getters; the marked ones need nothing.
        self.assertEqual(by_name["glimt_sample_Ruler_get_unit"].fitting_fields, ("_unit",))
        self.assertTrue(by_name["glimt_sample_Ruler_get_mark"].native_instance)
        self.assertEqual(by_name["glimt_sample_Ruler_get_length"].fitting_fields, ())

    def test_a_mark_that_cannot_stand_for_a_member_is_refused(self):
        native = '[native(cls="::sample::RulerClass", instance="::sample::RulerObject", methods="auto")]'
        cases = [
            (native, '[member("size")] public function size():int;', "compiled getters and setters"),
            (native, '[member("size")] public static function get size():int;', "compiled getters and setters"),
            (native, '[member("size")] public native function get size():int;', "compiled getters and setters"),
            (native, '[member] public function get size():int;', "names one member"),
            (native, '[member("a", "b")] public function get size():int;', "names one member"),
            (native, '[member("a b")] public function get size():int;', "not the name of a data member"),
            (native, '[member("size")] [field("_size")] public function get size():int;', "one generated body"),
            ("", '[member("size")] public function get size():int;', "native type"),
        ]
        for metadata, member, message in cases:
            text = f"""
package glimt.sample {{
    {metadata}
    public class Ruler {{
        private var _size:int;
        {member}
    }}
}}
"""
            with self.subTest(member=member):
                assert_refused(self, text, message)


class FixedAnswers(unittest.TestCase):
    def test_an_answer_is_returned_in_the_form_of_the_result_type(self):
        cases = [
            ("public function get on():Boolean;", "false", "glimt_sample_Device_get_on", "return false;"),
            ("public function get count():int;", '"-1"', "glimt_sample_Device_get_count", "return -1;"),
            ("public function get size():uint;", "64", "glimt_sample_Device_get_size", "return 64u;"),
            ("public function get level():Number;", "NaN", "glimt_sample_Device_get_level",
             "return std::numeric_limits<double>::quiet_NaN();"),
            ("public function get ratio():Number;", '"0.5"', "glimt_sample_Device_get_ratio", "return 0.5;"),
            ("public static function get kind():String;", '"ARM \\"7\\""', "glimt_sample_Device_static_get_kind",
             'return env->toplevel()->core()->internConstantStringLatin1("ARM \\"7\\"");'),
            ("public function get name():String;", "null", "glimt_sample_Device_get_name", "return nullptr;"),
            ("public function get peer():Device;", "null", "glimt_sample_Device_get_peer", "return nullptr;"),
            ("public function get data():Object;", "undefined", "glimt_sample_Device_get_data",
             "return undefinedAtom;"),
            ("public function set on(value:Boolean):void;", None, "glimt_sample_Device_set_on",
             "return undefinedAtom;"),
            ("public function start(mode:String, ...rest):void;", None, "glimt_sample_Device_start",
             "return undefinedAtom;"),
        ]
        for member, value, name, statement in cases:
            mark = f"[answer({value})]" if value is not None else "[answer]"
            declarations = f"""
package glimt.sample {{
    public class Device {{
        {mark} {member}
    }}
}}
"""
            with self.subTest(member=member):
                block, text = pending_of("Device", declarations, "")
                self.assertIn(statement, body_of(text, name))
                self.assertIn("MethodEnv* env)", text[text.index(name + "("):])
                self.assertEqual("numeric_limits" in statement, "#include <limits>" in text)
                self.assertEqual("env->" in statement, '#include "vm/core/Toplevel.h"' in text)
                names = [block.abc.strings[m.name - 1].decode() for m in block.abc.metadata]
                self.assertNotIn("answer", names)

    def test_a_source_keeps_its_own_body(self):
        declarations = """
package glimt.sample {
    public class Device {
        [answer(false)] public function get on():Boolean;
    }
}
"""
        source = "bool glimt_sample_Device_get_on(ScriptObject*, MethodEnv*)\n{\n    return true;\n}\n"
        _, text = pending_of("Device", declarations, source)
        self.assertNotIn("glimt_sample_Device_get_on", text)

    def test_a_block_written_through_macros_gets_only_the_marked_bodies(self):
        # Its sources define the other methods in forms the scan does not read: writing them
        # again would define them twice.
        declarations = """
package glimt.sample {
    public class Device {
        [answer(false)] public function get on():Boolean;
        public function get level():Number;
        public function start():void;
    }
}
"""
        _, text = pending_of("Device", declarations, "", marked_only=True)
        self.assertIn("return false;", body_of(text, "glimt_sample_Device_get_on"))
        for name in ("glimt_sample_Device_get_level", "glimt_sample_Device_start", "glimt_sample_Device_iinit",
                     "glimt_sample_Device_cinit"):
            self.assertNotIn(name, text)

    def test_an_answer_that_does_not_fit_is_refused(self):
        cases = {
            "[answer(true)] public function get count():int;": "no answer of type int",
            '[answer("1.5")] public function get count():int;': "no answer of type int",
            '[answer("-1")] public function get size():uint;': "no answer of type uint",
            "[answer(4294967296)] public function get size():uint;": "no answer of type uint",
            '[answer("yes")] public function get on():Boolean;': "no answer of type Boolean",
            '[answer("text")] public function get peer():Device;': "no answer of type Device",
            '[answer("caf\u00e9")] public function get name():String;': "no answer of type String",
            '[answer("x")] public function get data():*;': "no answer of type *",
            "[answer] public function get on():Boolean;": "needs a value",
            "[answer(false)] public function set on(value:Boolean):void;": "answers nothing",
            "[answer(false, true)] public function get on():Boolean;": "one value",
            "[answer(value=false)] public function get on():Boolean;": "one value",
            "[answer(false)] public native function get on():Boolean;": "compiled methods",
            '[answer(false)] [field("_on")] public function get on():Boolean;': "one generated body",
        }
        for member, message in cases.items():
            declarations = f"""
package glimt.sample {{
    [native(cls="::sample::DeviceClass", instance="::sample::DeviceObject", methods="auto")]
    public class Device {{
        private var _on:Boolean;
        {member}
    }}
}}
"""
            with self.subTest(member=member):
                assert_refused(self, declarations, message)



class Forwards(unittest.TestCase):
    DECLARATIONS = """
package glimt.sample {
    [native(cls="::sample::DeviceClass", instance="::sample::DeviceObject", methods="auto")]
    public class Device {
        [forward("internalOpen")] public function open(port:int, host:String = "here"):void;
        [forward("level")] public function get level():Number;
        [forward("setLevel")] public function set level(value:Number):void;
    }
}
"""

    def test_a_forward_calls_the_member_function_with_the_arguments_in_order(self):
        _, text = pending_of("Device", self.DECLARATIONS, "")
        self.assertIn("receiver->internalOpen(a0, a1);\n    return undefinedAtom;", body_of(text, "glimt_sample_Device_open"))
        self.assertIn("return receiver->level();", body_of(text, "glimt_sample_Device_get_level"))
        self.assertIn("receiver->setLevel(a0);", body_of(text, "glimt_sample_Device_set_level"))
        source = "double glimt_sample_Device_get_level(::sample::DeviceObject* receiver, MethodEnv*)\n{\n    return 2;\n}\n"
        _, text = pending_of("Device", self.DECLARATIONS, source)
        self.assertNotIn("glimt_sample_Device_get_level", text)

    def test_a_forward_that_cannot_stand_is_refused(self):
        cases = [
            ('[native(cls="::sample::DeviceClass", instance="::sample::DeviceObject", methods="auto")] public class Device { [forward("go")] public function go(...rest):void; }',
             "without a rest parameter"),
            ('[native(cls="::sample::DeviceClass", instance="::sample::DeviceObject", methods="auto")] public class Device { [forward("go")] public static function go():void; }',
             "compiled instance methods"),
            ('public class Device { [forward("go")] public function go():void; }', "native type"),
            ('[native(cls="::sample::DeviceClass", instance="::sample::DeviceObject", methods="auto")] public class Device { [forward("go-on")] public function go():void; }',
             "not the name of a member function"),
            ('[native(cls="::sample::DeviceClass", instance="::sample::DeviceObject", methods="auto")] public class Device { [forward("go")] [answer] public function go():void; }',
             "one generated body"),
        ]
        for declaration, message in cases:
            with self.subTest(message=message):
                assert_refused(self, "package glimt.sample { " + declaration + " }", message)

if __name__ == "__main__":
    unittest.main()
