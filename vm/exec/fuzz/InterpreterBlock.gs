// The fixed block of the interpreter's fuzz harness. The harness replaces the body of `fuzzed`
// with its input; the rest gives that body something to reach: classes with slots, methods,
// an accessor and a class variable, a subclass, an interface, the runner library's compiled
// callbacks (glimt.runner), and a table of names and constants. The other bodies are the
// harness's seeds.
package glimt.programs {
    public interface IShape {
        function area():int;
    }

    public class Shape implements IShape {
        public static var made:int = 0;
        public var width:int = 3;
        public var height:int = 4;
        public var label:* = "shape";

        public function Shape() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlex Shape
            dup
            getproperty made
            increment_i
            setproperty made
            returnvoid
        }

        public function area():int asm {
            getlocal0
            getproperty width
            getlocal0
            getproperty height
            multiply
            returnvalue
        }

        public function get perimeter():int asm {
            getlocal0
            getproperty width
            getlocal0
            getproperty height
            add
            dup
            add
            returnvalue
        }
    }

    public class Square extends Shape {
        public function Square() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 5
            setproperty height
            returnvoid
        }

        override public function area():int asm {
            getlocal0
            callsuper area, 0
            pushbyte 1
            add
            returnvalue
        }
    }

    // Names and constants the fuzzed body can reach by their table numbers.
    pool {
        name SHAPE = Shape;
        name SQUARE = Square;
        name AREA = area;
        name WIDTH = width;
        name PERIMETER = perimeter;
        name MADE = made;
        name LABEL = label;
        name FUZZED = package("glimt.programs")::fuzzed;
        name SQUARE_ROOT = package("glimt.runner")::square;
        name CALL_METHOD = package("glimt.runner")::callMethod;
        name TRY_CALL = package("glimt.runner")::tryCall;
        name RAISE = package("glimt.runner")::raise;
        name RUNTIME = [public]::[];
        name ATTRIBUTE = @label;
        string TEXT = "text";
        string NUMERIC = "12.5";
        int NEGATIVE = -100000;
        uint LARGE = 4000000000;
        double HALF = 0.5;
        double NOT_A_NUMBER = NaN;
        namespace PROGRAMS = package("glimt.programs");
    }

    // A seed: objects, a loop, and a compiled callback whose call fails (1063) and is caught.
    public function seedObjects():* asm {
        findpropstrict Square
        constructprop Square, 0
        setlocal1
        pushbyte 0
        setlocal2
    loop:
        label
        getlocal2
        pushbyte 3
        ifge done
        getlocal1
        callproperty area, 0
        getlocal2
        add
        setlocal2
        jump loop
    done:
        findpropstrict package("glimt.runner")::tryCall
        getlocal1
        pushstring "area"
        pushnull
        callproperty package("glimt.runner")::tryCall, 3
        getlocal2
        add
        returnvalue
    }

    // A seed: a handler around a throw from compiled code.
    public function seedCatch():* asm {
        .catch start, end, caught
    start:
        findpropstrict package("glimt.runner")::raise
        pushstring "thrown"
        callpropvoid package("glimt.runner")::raise, 1
    end:
        pushundefined
        returnvalue
    caught:
        getlocal0
        pushscope
        pushstring "caught "
        swap
        add
        returnvalue
    }

    // A seed: a dynamic object, strings and numbers.
    public function seedValues():* asm {
        pushstring "a"
        pushdouble 0.5
        pushstring "b"
        pushint -100000
        newobject 2
        dup
        getproperty a
        swap
        getproperty b
        add
        pushstring "12.5"
        convert_d
        multiply
        returnvalue
    }

    // Replaced by the harness's input.
    public function fuzzed():* asm {
        pushbyte 123
        pushbyte 45
        add
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    pushnull
    newclass #0
    initproperty package("glimt.programs")::IShape
    getscopeobject 0
    getlex Object
    pushscope
    getlex Object
    newclass #1
    popscope
    initproperty package("glimt.programs")::Shape
    getscopeobject 0
    getlex Object
    pushscope
    getlex package("glimt.programs")::Shape
    pushscope
    getlex package("glimt.programs")::Shape
    newclass #2
    popscope
    popscope
    initproperty package("glimt.programs")::Square
    returnvoid
}
