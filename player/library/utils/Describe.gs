package glimt.utils {
    // The byte orders byte arrays, sockets and streams compare their endian settings with.
    public final class Endian {
        public static const BIG_ENDIAN:String = "bigEndian";
        public static const LITTLE_ENDIAN:String = "littleEndian";
    }

    // The XML description of the value's type, with everything but the instance view of a
    // class; the root carries the alias its class was registered under, when it has one.
    public function describeType(value:*):XML;
    // "package::Name" of the value's class, and of its base class (null for Object).
    public function getQualifiedClassName(value:*):String;
    public function getQualifiedSuperclassName(value:*):String;
}
