// Classes: slots set by constructors, methods, an accessor pair, a class variable, a
// constant written by its initializer, a subclass with super calls and super reads, bound
// methods, and the late type tests.
package glimt.programs {
    public class Point {
        public static var count:int = 0;
        public var x:int = 0;
        public var y:int = 0;
        public const tag:String;

        public function Point(x:int, y:int) asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex Point
            dup
            getproperty count
            increment_i
            setproperty count
            getlocal0
            getlocal1
            setproperty x
            getlocal0
            getlocal2
            setproperty y
            getlocal0
            pushstring "p"
            initproperty tag
            returnvoid
        }

        public function sum():int asm {
            getlocal0
            getproperty x
            getlocal0
            getproperty y
            add
            returnvalue
        }

        public function get len():int asm {
            getlocal0
            getproperty x
            getlocal0
            getproperty x
            multiply
            getlocal0
            getproperty y
            getlocal0
            getproperty y
            multiply
            add
            returnvalue
        }

        public function set scale(k:int):void asm {
            getlocal0
            getlocal0
            getproperty x
            getlocal1
            multiply
            setproperty x
            getlocal0
            getlocal0
            getproperty y
            getlocal1
            multiply
            setproperty y
            returnvoid
        }
    }

    public class Point3 extends Point {
        public var z:int = 0;

        public function Point3(x:int, y:int, z:int) asm {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            getlocal2
            constructsuper 2
            getlocal0
            getlocal3
            setproperty z
            returnvoid
        }

        override public function sum():int asm {
            getlocal0
            callsuper sum, 0
            getlocal0
            getproperty z
            add
            returnvalue
        }

        public function baseX():* asm {
            getlocal0
            getsuper x
            returnvalue
        }

        public function setBaseY(v:int):void asm {
            getlocal0
            getlocal1
            setsuper y
            returnvoid
        }
    }

    public function main():* asm {
        // local1 = new Point(3, 4), local2 = new Point3(1, 2, 3)
        findpropstrict Point
        pushbyte 3
        pushbyte 4
        constructprop Point, 2
        coerce Point
        setlocal1
        getlex Point3
        pushbyte 1
        pushbyte 2
        pushbyte 3
        construct 3
        setlocal2
        // Methods, the override with its super call, a super read.
        getlocal1
        callproperty sum, 0
        convert_s
        pushstring " "
        add
        getlocal2
        callproperty sum, 0
        add
        pushstring " "
        add
        getlocal2
        callproperty baseX, 0
        add
        setlocal3
        // A super write, then the class variable and the constant.
        getlocal2
        pushbyte 9
        callpropvoid setBaseY, 1
        getlocal3
        pushstring " "
        add
        getlocal2
        getproperty y
        add
        pushstring " "
        add
        getlex Point
        getproperty count
        add
        pushstring " "
        add
        getlocal2
        getproperty tag
        add
        setlocal3
        // Late type tests.
        getlocal3
        pushstring " "
        add
        getlocal2
        getlex Point
        instanceof
        add
        pushstring " "
        add
        getlocal1
        getlex Point3
        instanceof
        add
        pushstring " "
        add
        getlocal2
        getlex Point
        istypelate
        add
        pushstring " "
        add
        getlocal1
        getlex Point3
        astypelate
        add
        pushstring " "
        add
        getlocal1
        istype Point3
        add
        setlocal3
        // A bound method called without its receiver keeps it; the accessor pair.
        getlocal1
        getproperty sum
        pushnull
        call 0
        setlocal 4
        getlocal3
        pushstring " "
        add
        getlocal 4
        add
        pushstring " "
        add
        getlocal1
        getproperty len
        add
        setlocal3
        getlocal1
        pushbyte 2
        setproperty scale
        getlocal3
        pushstring " "
        add
        getlocal1
        callproperty sum, 0
        add
        pushstring " "
        add
        getlocal1
        getslot 1
        add
        returnvalue
    }
}

// The entry script makes the classes, then prints what main answers.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #0
    popscope
    initproperty package("glimt.programs")::Point
    getscopeobject 0
    getlex Object
    pushscope
    getlex package("glimt.programs")::Point
    pushscope
    getlex package("glimt.programs")::Point
    newclass #1
    popscope
    popscope
    initproperty package("glimt.programs")::Point3
    findpropstrict print
    findpropstrict package("glimt.programs")::main
    callproperty package("glimt.programs")::main, 0
    callpropvoid print, 1
    returnvoid
}
