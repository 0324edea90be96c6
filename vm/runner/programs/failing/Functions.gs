// Function objects refusing what they cannot do: one function each, named in Functions.table
// with the text its error output must contain.
package glimt.programs {
    // function (a) { return a; }
    closure function identity(a:*):* asm {
        getlocal1
        returnvalue
    }

    public function applyWithNumber():* asm {
        newfunction #0  // identity
        pushnull
        pushbyte 3
        callproperty namespace("http://glimt.org/2006/builtin")::apply, 2
        returnvalue
    }

    public function prototypeOfNumber():* asm {
        newfunction #0  // identity
        pushbyte 3
        setproperty prototype
        returnvoid
    }

    public function tooFewArguments():* asm {
        newfunction #0  // identity
        pushnull
        call 0
        returnvalue
    }

    // A package function with a typed parameter, called by its name as compiled code calls it.
    public function takesFunction(f:Function):* asm {
        getlocal1
        returnvalue
    }

    public function wrongArgumentType():* asm {
        findpropstrict [package("glimt.programs"), public]::takesFunction
        pushbyte 3
        callproperty [package("glimt.programs"), public]::takesFunction, 1
        returnvalue
    }

    public function tooFewArgumentsByName():* asm {
        findpropstrict [package("glimt.programs"), public]::takesFunction
        callproperty [package("glimt.programs"), public]::takesFunction, 0
        returnvalue
    }

    public function constructMethodClosure():* asm {
        newfunction #0  // identity
        getproperty namespace("http://glimt.org/2006/builtin")::call
        construct 0
        returnvalue
    }
    // Object's constructor takes no arguments: the verifier refuses a constructor passing one.
    public class ExtraSuperArgument {
        public function ExtraSuperArgument() asm {
            getlocal0
            pushscope
            getlocal0
            pushbyte 1
            constructsuper 1
            returnvoid
        }
    }

    public function superWithAnExtraArgument():* asm {
        findpropstrict [package("glimt.programs"), public]::ExtraSuperArgument
        constructprop [package("glimt.programs"), public]::ExtraSuperArgument, 0
        returnvalue
    }
}
