"""The generated bodies: 1001 for what no source defines, nothing for a class initializer that
the declarations do not ask for, the base's constructor for a class that declares none, and no
body at all for what a source defines."""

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
}
"""

SOURCE = """
Atom glimt_sample_Written_cinit(ClassClosure*, MethodEnv*)
{
    return trueAtom;
}
"""


def body_of(text, name):
    start = text.index(name + "(")
    return text[text.index("{", start):text.index("}", start) + 1]


class PendingBodies(unittest.TestCase):
    def test_bodies_follow_the_declarations_and_the_sources(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "Sample.cpp")
            with open(source, "w", encoding="utf-8") as f:
                f.write(SOURCE)
            block = gen_pending.compiler.compile_sources([("Sample.gs", DECLARATIONS)], [])
            free, members, bases = gen_pending.defined_names([source])
            text = gen_pending.pending_text(block, "sample", [], free, members, bases)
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
        # What a source defines gets no generated body.
        self.assertNotIn("glimt_sample_Written_cinit", text)


if __name__ == "__main__":
    unittest.main()
