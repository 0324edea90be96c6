// Programs that must fail with a given error: one function each, named in Errors.table with
// the text its error output must contain.
package glimt.programs {
    // A class without dynamic properties.
    public class Sealed {
    }

    public function readOfNull():* asm {
        pushnull
        getproperty x
        returnvalue
    }

    public function readOfUndefined():* asm {
        pushundefined
        getproperty x
        returnvalue
    }

    public function writeToNull():* asm {
        pushnull
        pushbyte 1
        setproperty x
        returnvoid
    }

    public function undefinedVariable():* asm {
        findpropstrict nothingDefinesThis
        returnvalue
    }

    public function readOfUndefinedVariable():* asm {
        getlex nothingDefinesThis
        returnvalue
    }

    public function callOfNumber():* asm {
        pushbyte 5
        pushnull
        call 0
        returnvalue
    }

    public function callOfMissingMethod():* asm {
        pushstring "a"
        pushbyte 1
        newobject 1
        callproperty missing, 0
        returnvalue
    }

    public function callOfMethodOfNull():* asm {
        pushnull
        callproperty missing, 0
        returnvalue
    }

    public function constructOfNumber():* asm {
        pushbyte 5
        construct 0
        returnvalue
    }

    public function deleteOnNumber():* asm {
        pushbyte 5
        deleteproperty x
        returnvalue
    }

    public function instanceofNumber():* asm {
        pushbyte 1
        pushbyte 2
        instanceof
        returnvalue
    }

    public function isTypeOfNumber():* asm {
        pushbyte 1
        pushbyte 2
        istypelate
        returnvalue
    }

    public function inNull():* asm {
        pushstring "a"
        pushnull
        in
        returnvalue
    }

    // A number's class has no such method, under either name.
    public function readMissingOfNumber():* asm {
        pushbyte 5
        getproperty noSuchThing
        returnvalue
    }

    public function callMissingBuiltinOfNumber():* asm {
        pushbyte 5
        callproperty namespace("http://glimt.org/2006/builtin")::noSuchThing, 0
        returnvalue
    }

    public function writeToSealed():* asm {
        getlex package("glimt.programs")::Sealed
        construct 0
        pushbyte 1
        setproperty noSuchThing
        returnvoid
    }

    public function readMissingOfSealed():* asm {
        getlex package("glimt.programs")::Sealed
        construct 0
        getproperty noSuchThing
        returnvalue
    }

    public function writeToNumber():* asm {
        pushbyte 5
        pushbyte 1
        setproperty noSuchThing
        returnvoid
    }
}
