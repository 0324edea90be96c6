// Classes that object serialisation meets in scripts: a class with an alias and sealed members
// of every kind, an externalizable class, and dynamic property writers.
package glimt.tests {
    import glimt.utils.*;
    import glimt.net.*;

    public class Point {
        public var x:*;
        public var y:*;
        [Transient]
        public var cache:*;
        [Transient]
        public var backing:*;
        public const kind:String = "point";

        // Read-only: not written.
        public function get sum():* asm {
            getlocal0
            getproperty x
            getlocal0
            getproperty y
            add
            returnvalue
        }

        // Read-write: written through the getter, read back through the setter.
        public function get label():* asm {
            getlocal0
            getproperty backing
            returnvalue
        }
        public function set label(v:*):void asm {
            getlocal0
            getlocal1
            setproperty backing
            returnvoid
        }
    }

    public class Ext implements IExternalizable {
        public var n:*;
        public var first:*;
        public var kept:*;

        public function writeExternal(output:IDataOutput):void asm {
            getlocal0
            getlocal1
            setproperty kept
            getlocal1
            getlocal0
            getproperty n
            callpropvoid writeInt, 1
            getlocal1
            getlocal0
            getproperty first
            callpropvoid writeObject, 1
            returnvoid
        }
        public function readExternal(input:IDataInput):void asm {
            getlocal0
            getlocal1
            callproperty readInt, 0
            setproperty n
            getlocal0
            getlocal1
            callproperty readObject, 0
            setproperty first
            returnvoid
        }
    }

    // Writes its content little endian: the rest of the stream follows that order.
    public class LittleExt implements IExternalizable {
        public var a:*;
        public var s:*;
        public var b:*;

        public function writeExternal(output:IDataOutput):void asm {
            getlocal1
            pushstring "littleEndian"
            setproperty endian
            getlocal1
            pushbyte 1
            callpropvoid writeInt, 1
            getlocal1
            pushstring "h\u00e9"
            callpropvoid writeUTF, 1
            getlocal1
            pushtrue
            callpropvoid writeBoolean, 1
            returnvoid
        }
        public function readExternal(input:IDataInput):void asm {
            getlocal1
            pushstring "littleEndian"
            setproperty endian
            getlocal0
            getlocal1
            callproperty readInt, 0
            setproperty a
            getlocal0
            getlocal1
            callproperty readUTF, 0
            setproperty s
            getlocal0
            getlocal1
            callproperty readBoolean, 0
            setproperty b
            returnvoid
        }
    }

    public class OnlyWriter implements IDynamicPropertyWriter {
        public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void asm {
            getlocal2
            pushstring "only"
            pushbyte 7
            callpropvoid writeDynamicProperty, 2
            returnvoid
        }
    }

    public class NothingWriter implements IDynamicPropertyWriter {
        public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void asm {
            returnvoid
        }
    }

    // The bytes of a byte array in decimal, each followed by a space; its position back at 0.
    public function bytesOf(b:*):* asm {
        pushstring ""
        setlocal2
        getlocal1
        pushbyte 0
        setproperty position
    loop:
        label
        getlocal1
        getproperty bytesAvailable
        pushbyte 0
        ifle done
        getlocal2
        getlocal1
        callproperty readUnsignedByte, 0
        add
        pushstring " "
        add
        setlocal2
        jump loop
    done:
        getlocal1
        pushbyte 0
        setproperty position
        getlocal2
        returnvalue
    }

    // A value written to a new byte array: its bytes, then "|" and what the read-back gives.
    public function written(value:*):* asm {
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setlocal2
        getlocal2
        getlocal1
        callpropvoid writeObject, 1
        findpropstrict glimt.tests.bytesOf
        getlocal2
        callproperty glimt.tests.bytesOf, 1
        returnvalue
    }

    // An object holding a byte array, stringified: the byte array's toJSON comes from
    // ByteArray.prototype.
    public function byteArrayInJSON():* asm {
        getlex JSON
        pushstring "b"
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        dup
        pushbyte 7
        callpropvoid writeByte, 1
        newobject 1
        callproperty stringify, 1
        returnvalue
    }

    public function readBack(bytes:*):* asm {
        getlocal1
        pushbyte 0
        setproperty position
        getlocal1
        callproperty readObject, 0
        returnvalue
    }

    // A point of the class aliased "pt": its bytes, then the members of what is read back.
    public function pointRoundTrip():* asm {
        findpropstrict glimt.net.registerClassAlias
        pushstring "pt"
        getlex glimt.tests.Point
        callpropvoid glimt.net.registerClassAlias, 2
        findpropstrict glimt.tests.Point
        constructprop glimt.tests.Point, 0
        dup
        pushbyte 1
        setproperty x
        dup
        pushstring "two"
        setproperty y
        dup
        pushbyte 3
        setproperty cache
        dup
        pushstring "L"
        setproperty label
        setlocal1
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setlocal2
        getlocal2
        getlocal1
        callpropvoid writeObject, 1
        findpropstrict glimt.tests.bytesOf
        getlocal2
        callproperty glimt.tests.bytesOf, 1
        pushstring "|"
        add
        setlocal3
        getlocal2
        callproperty readObject, 0
        setlocal1
        getlocal3
        getlocal1
        getlex glimt.tests.Point
        istypelate
        add
        pushstring " "
        add
        getlocal1
        getproperty x
        add
        pushstring " "
        add
        getlocal1
        getproperty y
        add
        pushstring " "
        add
        getlocal1
        getproperty label
        add
        returnvalue
    }

    // [first, ext] with ext.first = first and ext.n = 42, ext aliased "ext": the bytes, then
    // ext.n of the read-back and whether its first is the array's first.
    public function externalRoundTrip():* asm {
        findpropstrict glimt.net.registerClassAlias
        pushstring "ext"
        getlex glimt.tests.Ext
        callpropvoid glimt.net.registerClassAlias, 2
        newobject 0
        setlocal1
        findpropstrict glimt.tests.Ext
        constructprop glimt.tests.Ext, 0
        dup
        pushbyte 42
        setproperty n
        dup
        getlocal1
        setproperty first
        setlocal2
        getlocal1
        getlocal2
        newarray 2
        setlocal3
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        dup
        getlocal3
        callpropvoid writeObject, 1
        setlocal 4
        findpropstrict glimt.tests.bytesOf
        getlocal 4
        callproperty glimt.tests.bytesOf, 1
        pushstring "|"
        add
        getlocal 4
        callproperty readObject, 0
        setlocal3
        getlocal3
        pushbyte 1
        getproperty [public]::[]
        getproperty n
        add
        pushstring " "
        add
        getlocal3
        pushbyte 1
        getproperty [public]::[]
        getproperty first
        getlocal3
        pushbyte 0
        getproperty [public]::[]
        strictequals
        add
        returnvalue
    }

    // [little, 0.5] with little a LittleExt aliased "little": the bytes, then its members and
    // the number read back.
    public function byteOrderRoundTrip():* asm {
        findpropstrict glimt.net.registerClassAlias
        pushstring "little"
        getlex glimt.tests.LittleExt
        callpropvoid glimt.net.registerClassAlias, 2
        findpropstrict glimt.tests.LittleExt
        constructprop glimt.tests.LittleExt, 0
        pushdouble 0.5
        newarray 2
        setlocal1
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        dup
        getlocal1
        callpropvoid writeObject, 1
        setlocal2
        findpropstrict glimt.tests.bytesOf
        getlocal2
        callproperty glimt.tests.bytesOf, 1
        pushstring "|"
        add
        getlocal2
        callproperty readObject, 0
        setlocal1
        getlocal1
        pushbyte 0
        getproperty [public]::[]
        setlocal3
        getlocal3
        getproperty a
        add
        pushstring " "
        add
        getlocal3
        getproperty s
        add
        pushstring " "
        add
        getlocal3
        getproperty b
        add
        pushstring " "
        add
        getlocal1
        pushbyte 1
        getproperty [public]::[]
        add
        returnvalue
    }

    // The ObjectOutput that writeExternal kept, used after the call.
    public function useKeptOutput():* asm {
        findpropstrict glimt.net.registerClassAlias
        pushstring "ext"
        getlex glimt.tests.Ext
        callpropvoid glimt.net.registerClassAlias, 2
        findpropstrict glimt.tests.Ext
        constructprop glimt.tests.Ext, 0
        setlocal1
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        getlocal1
        callpropvoid writeObject, 1
        getlocal1
        getproperty kept
        pushbyte 1
        callpropvoid writeInt, 1
        pushstring "written"
        returnvalue
    }

    // An externalizable object whose class has no alias.
    public function externalWithoutAlias():* asm {
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        findpropstrict glimt.tests.Ext
        constructprop glimt.tests.Ext, 0
        callpropvoid writeObject, 1
        pushstring "written"
        returnvalue
    }

    // {a: 1} written with each dynamic property writer, then with none again.
    public function withPropertyWriters():* asm {
        pushstring "a"
        pushbyte 1
        newobject 1
        setlocal1
        getlex glimt.net.ObjectEncoding
        findpropstrict glimt.tests.OnlyWriter
        constructprop glimt.tests.OnlyWriter, 0
        setproperty dynamicPropertyWriter
        findpropstrict glimt.tests.written
        getlocal1
        callproperty glimt.tests.written, 1
        pushstring "|"
        add
        getlex glimt.net.ObjectEncoding
        findpropstrict glimt.tests.NothingWriter
        constructprop glimt.tests.NothingWriter, 0
        setproperty dynamicPropertyWriter
        findpropstrict glimt.tests.written
        getlocal1
        callproperty glimt.tests.written, 1
        add
        pushstring "|"
        add
        getlex glimt.net.ObjectEncoding
        pushnull
        setproperty dynamicPropertyWriter
        findpropstrict glimt.tests.written
        getlocal1
        callproperty glimt.tests.written, 1
        add
        returnvalue
    }

    public function newObjectInput():* asm {
        findpropstrict glimt.utils.ObjectInput
        constructprop glimt.utils.ObjectInput, 0
        returnvalue
    }
}
