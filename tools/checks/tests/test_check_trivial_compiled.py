"""The trivial-method check: a hand-written body that only reads or writes one field or member,
only answers a constant, or only calls a member function of the native object with its own
arguments, is reported with the mark to use; one that does more, or a field of another type, is
not."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import check_trivial_compiled as check  # noqa: E402

DECLARATIONS = """
package glimt.sample {
    [native(cls="::sample::GaugeClass", instance="::sample::GaugeObject", methods="auto")]
    public class Gauge {
        private var _title:String;
        private var _count:int;
        private var _shown:Boolean;
        private var _items:Array;
        public function get title():String;
        public function set title(value:String):void;
        public function get count():int;
        public function set count(value:int):void;
        public function get shown():Boolean;
        public function set shown(value:Boolean):void;
        public function get items():Array;
        public function get level():Number;
        public function set level(value:Number):void;
        public function get peer():Gauge;
        public function get data():*;
        public function get name():String;
        public function reset(hard:Boolean):void;
        public function move(x:int, y:int):Boolean;
        public function log(...rest):void;
        public function Gauge();
    }
}
"""

# (accessor, parameters, body, the mark the check asks for or None)
CASES = [
    ("get_title", "", 'return stringField(receiver, "_title");', '[field("_title")]'),
    ("get_title", "", 'return pondrak::stringField(receiver, "_title"); // read', '[field("_title")]'),
    ("get_items", "", 'return static_cast<ArrayObject*>(objectOf(privateField(receiver, "_items")));',
     '[field("_items")]'),
    ("get_shown", "", 'return booleanField(receiver, "_shown");', '[field("_shown")]'),
    ("set_shown", ", bool value", 'setPrivateField(receiver, "_shown", booleanAtom(value));\n    return undefinedAtom;',
     '[field("_shown")]'),
    ("set_count", ", int32_t value", 'setFieldValue(receiver, "_count", value, env);\n    return undefinedAtom;',
     '[field("_count")]'),
    ("set_title", ", String* value",
     'setPrivateField(receiver, "_title", value ? value->toAtom() : nullStringAtom);\n    return undefinedAtom;',
     '[field("_title")]'),
    ("get_level", "", "return receiver->level;", '[member("level")]'),
    ("set_level", ", double value", "receiver->level = value;\n    return undefinedAtom;", '[member("level")]'),
    # A field of another type than the accessor's.
    ("get_title", "", 'return stringField(receiver, "_items");', None),
    # More than a read or a write: a check, a conversion, a clamp.
    ("get_title", "", 'checkCaller(env);\n    return stringField(receiver, "_title");', None),
    ("get_title", "", 'return core(env)->atomToString(privateField(receiver, "_title"));', None),
    ("set_title", ", String* value", 'setPrivateField(receiver, "_title", value->toAtom());\n    return undefinedAtom;',
     None),
    ("set_level", ", double value", "receiver->level = std::max(value, 0.0);\n    return undefinedAtom;", None),
    ("get_level", "", "return receiver->level * 20;", None),
    # Constant answers of the result type.
    ("get_shown", "", "return false;", "[answer(false)]"),
    ("get_count", "", "return -1;", '[answer("-1")]'),
    ("get_level", "", "return 0;", "[answer(0)]"),
    ("get_peer", "", "return nullptr;", "[answer(null)]"),
    ("get_data", "", "return undefinedAtom;", "[answer(undefined)]"),
    ("get_name", "", 'return env->toplevel()->core()->internConstantStringLatin1("ARM");', '[answer("ARM")]'),
    ("set_shown", ", bool", "return undefinedAtom;", "[answer]"),
    ("reset", ", bool", "return undefinedAtom;", "[answer]"),
    # Calls of one member function of the native object with the method's own arguments in order.
    ("move", ", int32_t x, int32_t y", "return receiver->moveTo(x, y);", '[forward("moveTo")]'),
    ("reset", ", bool hard", "receiver->clear(hard);\n    return undefinedAtom;", '[forward("clear")]'),
    ("get_level", "", "return receiver->currentLevel();", '[forward("currentLevel")]'),
    ("move", ", int32_t x, int32_t y", "return receiver->moveTo(y, x);", None),
    ("move", ", int32_t x, int32_t y", "return receiver->moveTo(x, y, env);", None),
    ("move", ", int32_t, int32_t y", "return receiver->moveTo(y);", None),
    ("reset", ", bool hard", "return receiver->clear(hard);", None),
    ("log", ", Atom* rest, uint32_t count", "receiver->log(rest, count);\n    return undefinedAtom;", None),
    # A constructor's body is its class's business; a constant of another type is no answer.
    ("iinit", "", "return undefinedAtom;", None),
    ("get_shown", "", "return undefinedAtom;", None),
    ("set_shown", ", bool value", "return remember(value);", None),
]


class TrivialAccessors(unittest.TestCase):
    def test_bodies_that_only_read_or_write_are_reported_with_their_mark(self):
        block = check.gen_pending.compiler.compile_sources([("Gauge.gs", DECLARATIONS)], [])
        for accessor, parameters, body, mark in CASES:
            source = (f"Atom glimt_sample_Gauge_{accessor}(::sample::GaugeObject* receiver{parameters}, MethodEnv* env)\n"
                      f"{{\n    {body}\n}}\n")
            with self.subTest(body=body), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "Gauge.cpp")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(source)
                found = check.trivial_methods(block, check.hand_written_bodies([path]))
                self.assertEqual([f[3] for f in found], [mark] if mark else [])
                if mark:
                    self.assertEqual(found[0][1:3], (1, f"glimt_sample_Gauge_{accessor}"))

    def test_marked_accessors_are_not_asked_about(self):
        marked = DECLARATIONS.replace("public function get title():String;",
                                      '[field("_title")] public function get title():String;')
        block = check.gen_pending.compiler.compile_sources([("Gauge.gs", marked)], [])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Gauge.cpp")
            with open(path, "w", encoding="utf-8") as f:
                f.write('String* glimt_sample_Gauge_get_title(ScriptObject* receiver, MethodEnv*)\n{\n'
                        '    return stringField(receiver, "_title");\n}\n')
            self.assertEqual(check.trivial_methods(block, check.hand_written_bodies([path])), [])


if __name__ == "__main__":
    unittest.main()
