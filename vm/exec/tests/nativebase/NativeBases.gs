// Script classes over the core library's native classes: an error class over Error, and a
// list class over Array. Their instances must be the native objects of their bases, keep the
// inherited methods in their own scope and answer the type tests.
package glimt.programs {
    public dynamic class AppError extends Error {
        public function AppError(message:String) asm {
            getlocal0
            pushscope
            getlocal0
            getlocal1
            pushshort 4242
            constructsuper 2
            returnvoid
        }

        // The message read through the subclass's own method.
        public function shout():String asm {
            getlocal0
            getproperty message
            pushstring "!"
            add
            returnvalue
        }
    }

    public dynamic class Stack extends Array {
        public function Stack() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function top():* asm {
            getlocal0
            getlocal0
            getproperty length
            decrement_i
            getproperty [public]::[]
            returnvalue
        }
    }

    // "message,errorID,is Error,instanceof Error,is AppError,toString,shout"
    public function errorFacts():* asm {
        findpropstrict AppError
        pushstring "boom"
        constructprop AppError, 1
        setlocal1
        getlocal1
        getproperty message
        pushstring ","
        add
        getlocal1
        getproperty errorID
        add
        pushstring ","
        add
        getlocal1
        getlex Error
        istypelate
        add
        pushstring ","
        add
        getlocal1
        getlex Error
        instanceof
        add
        pushstring ","
        add
        getlocal1
        getlex AppError
        istypelate
        add
        pushstring ","
        add
        getlocal1
        callproperty toString, 0
        add
        pushstring ","
        add
        getlocal1
        callproperty shout, 0
        add
        returnvalue
    }

    // The stack trace of an error made in errorTrace names errorTrace.
    public function errorTrace():* asm {
        findpropstrict AppError
        pushstring "traced"
        constructprop AppError, 1
        callproperty getStackTrace, 0
        returnvalue
    }

    // What a throw of the error and a catch by its base type see: "caught <errorID> <message>".
    public function throwAndCatch():* asm {
        .catch tryStart, tryEnd, handler, Error, e
        getlocal0
        pushscope
      tryStart:
        findpropstrict AppError
        pushstring "thrown"
        constructprop AppError, 1
        throw
      tryEnd:
        pushstring "not caught"
        returnvalue
      handler:
        getlocal0
        pushscope
        setlocal1
        pushstring "caught "
        getlocal1
        getproperty errorID
        add
        pushstring " "
        add
        getlocal1
        getproperty message
        add
        returnvalue
    }

    // The library's error class, made by its compiled script initializer:
    // "message,errorID,is Error,is RunnerError,toString".
    public function libraryErrorFacts():* asm {
        findpropstrict package("glimt.runner")::RunnerError
        pushstring "lib"
        pushbyte 77
        constructprop package("glimt.runner")::RunnerError, 2
        setlocal1
        getlocal1
        getproperty message
        pushstring ","
        add
        getlocal1
        getproperty errorID
        add
        pushstring ","
        add
        getlocal1
        getlex Error
        istypelate
        add
        pushstring ","
        add
        getlocal1
        getlex package("glimt.runner")::RunnerError
        istypelate
        add
        pushstring ","
        add
        getlocal1
        callproperty toString, 0
        add
        pushstring ","
        add
        getlocal1
        callproperty getStackTrace, 0
        add
        returnvalue
    }

    // "length,top,is Array,instanceof Array,is Stack,join"
    public function stackFacts():* asm {
        findpropstrict Stack
        constructprop Stack, 0
        setlocal1
        getlocal1
        pushbyte 7
        callpropvoid push, 1
        getlocal1
        pushbyte 9
        callpropvoid push, 1
        getlocal1
        getproperty length
        pushstring ","
        add
        getlocal1
        callproperty top, 0
        add
        pushstring ","
        add
        getlocal1
        getlex Array
        istypelate
        add
        pushstring ","
        add
        getlocal1
        getlex Array
        instanceof
        add
        pushstring ","
        add
        getlocal1
        getlex Stack
        istypelate
        add
        pushstring ","
        add
        getlocal1
        pushstring "-"
        callproperty join, 1
        add
        returnvalue
    }
}

// The entry script makes the classes over their native bases.
script init asm {
    getlocal0
    pushscope
    getscopeobject 0
    getlex Object
    pushscope
    getlex Error
    pushscope
    getlex Error
    newclass #0
    popscope
    popscope
    initproperty package("glimt.programs")::AppError
    getscopeobject 0
    getlex Object
    pushscope
    getlex Array
    pushscope
    getlex Array
    newclass #1
    popscope
    popscope
    initproperty package("glimt.programs")::Stack
    returnvoid
}
