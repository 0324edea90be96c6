// How the typed vector classes are named where a class name is printed: the class's text, the
// qualified class names, and the message of a failed coercion.
package glimt.tests {

    // The class's text, getQualifiedClassName of the class and of an instance, and a newline.
    public function vectorLine(cls:*):String asm {
        getlocal1
        convert_s
        pushstring " "
        add
        findpropstrict pondrak.getQualifiedClassName
        getlocal1
        callproperty pondrak.getQualifiedClassName, 1
        add
        pushstring " "
        add
        findpropstrict pondrak.getQualifiedClassName
        getlocal1
        construct 0
        callproperty pondrak.getQualifiedClassName, 1
        add
        pushstring "\n"
        add
        returnvalue
    }

    // The lines of Vector.<Number>, Vector.<int>, Vector.<uint>, Vector.<*> and Vector.<String>.
    public function vectorNames():String asm {
        pushstring ""
        findpropstrict glimt.tests.vectorLine
        getlex __GS3__.vec.Vector
        getlex Number
        applytype 1
        callproperty glimt.tests.vectorLine, 1
        add
        findpropstrict glimt.tests.vectorLine
        getlex __GS3__.vec.Vector
        getlex int
        applytype 1
        callproperty glimt.tests.vectorLine, 1
        add
        findpropstrict glimt.tests.vectorLine
        getlex __GS3__.vec.Vector
        getlex uint
        applytype 1
        callproperty glimt.tests.vectorLine, 1
        add
        findpropstrict glimt.tests.vectorLine
        getlex __GS3__.vec.Vector
        pushnull
        applytype 1
        callproperty glimt.tests.vectorLine, 1
        add
        findpropstrict glimt.tests.vectorLine
        getlex __GS3__.vec.Vector
        getlex String
        applytype 1
        callproperty glimt.tests.vectorLine, 1
        add
        returnvalue
    }

    // A string coerced to Vector.<Number>: TypeError 1034 naming the type.
    public function coerceToVectorOfNumber():* asm {
        pushstring "x"
        coerce Vector.<Number>
        returnvalue
    }

    // A Vector.<Number> coerced to Vector.<int>: TypeError 1034 naming both.
    public function coerceVectorToVectorOfInt():* asm {
        getlex __GS3__.vec.Vector
        getlex Number
        applytype 1
        construct 0
        coerce Vector.<int>
        returnvalue
    }

    // A Vector.<Number> coerced to its own type comes through.
    public function coerceVectorToItsType():* asm {
        getlex __GS3__.vec.Vector
        getlex Number
        applytype 1
        construct 0
        coerce Vector.<Number>
        returnvalue
    }

    // Vector.<String> and Vector.<Point> as type names: the classes applytype makes are those
    // types, each a type of its own.
    public function stringVectorIsItsType():* asm {
        getlex __GS3__.vec.Vector
        getlex String
        applytype 1
        construct 0
        coerce Vector.<String>
        istype Vector.<String>
        returnvalue
    }

    public function pointVectorIsItsType():* asm {
        getlex __GS3__.vec.Vector
        getlex glimt.tests.Point
        applytype 1
        construct 0
        coerce Vector.<glimt.tests.Point>
        istype Vector.<glimt.tests.Point>
        returnvalue
    }

    public function stringVectorIsNoPointVector():* asm {
        getlex __GS3__.vec.Vector
        getlex String
        applytype 1
        construct 0
        istype Vector.<glimt.tests.Point>
        returnvalue
    }

    public function anyVectorIsNoStringVector():* asm {
        getlex __GS3__.vec.Vector
        pushnull
        applytype 1
        construct 0
        istype Vector.<String>
        returnvalue
    }

    // A string and a Vector.<Number> coerced to Vector.<String>: TypeError 1034 naming it.
    public function coerceToVectorOfString():* asm {
        pushstring "x"
        coerce Vector.<String>
        returnvalue
    }

    public function coerceVectorToVectorOfString():* asm {
        getlex __GS3__.vec.Vector
        getlex Number
        applytype 1
        construct 0
        coerce Vector.<String>
        returnvalue
    }
}
