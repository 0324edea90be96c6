// Types for the environments' super accesses and enumeration, over an Object, a Class and a
// Namespace of the block's own.
public dynamic class Object {
    public function Object();
}
public dynamic class Class {
}
// The type of the namespace constants.
public final class Namespace {
}

package {
    public dynamic class Bag {
    }
    public class Base {
        public var field:*;
        public const fixed:* = 1;
        public const space:* = tagged;
        public function get onlyGet():* asm {
            pushbyte 1
            returnvalue
        }
        public function set onlySet(v:*):void asm {
            returnvoid
        }
        public function method():* asm {
            pushbyte 2
            returnvalue
        }
    }
    public class Derived extends Base {
        public function own():* asm {
            returnvoid
        }
    }
}
