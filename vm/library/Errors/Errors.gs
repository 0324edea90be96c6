// The error classes: Error, its eleven standard subclasses and the glimt.errors classes.
[native(cls="ErrorClass", instance="ErrorObject", methods="auto")]
public dynamic class Error {
    public var message:*;
    public var name:*;
    private var _errorID:int;
    public static const length:int = 1;

    public function Error(message:* = "", id:* = 0);
    [forward("errorId")] public function get errorID():int;
    public native function getStackTrace():String;
    public static native function getErrorMessage(index:int):String;
    public static function throwError(type:Class, index:uint, ...rest):* body(activation);

    // The replacer of throwError's message placeholders.
    closure function replaceArgument(...match):String;
    // Error.prototype.toString.
    closure function toString():String;
    static init;
}

[native(cls="DefinitionErrorClass", instance="DefinitionErrorObject", methods="auto")]
public dynamic class DefinitionError extends Error {
    public static const length:int = 1;
    public function DefinitionError(message:* = "", id:* = 0);
    static init;
}

[native(cls="EvalErrorClass", instance="EvalErrorObject", methods="auto")]
public dynamic class EvalError extends Error {
    public static const length:int = 1;
    public function EvalError(message:* = "", id:* = 0);
    static init;
}

[native(cls="RangeErrorClass", instance="RangeErrorObject", methods="auto")]
public dynamic class RangeError extends Error {
    public static const length:int = 1;
    public function RangeError(message:* = "", id:* = 0);
    static init;
}

[native(cls="ReferenceErrorClass", instance="ReferenceErrorObject", methods="auto")]
public dynamic class ReferenceError extends Error {
    public static const length:int = 1;
    public function ReferenceError(message:* = "", id:* = 0);
    static init;
}

[native(cls="SecurityErrorClass", instance="SecurityErrorObject", methods="auto")]
public dynamic class SecurityError extends Error {
    public static const length:int = 1;
    public function SecurityError(message:* = "", id:* = 0);
    static init;
}

[native(cls="SyntaxErrorClass", instance="SyntaxErrorObject", methods="auto")]
public dynamic class SyntaxError extends Error {
    public static const length:int = 1;
    public function SyntaxError(message:* = "", id:* = 0);
    static init;
}

[native(cls="TypeErrorClass", instance="TypeErrorObject", methods="auto")]
public dynamic class TypeError extends Error {
    public static const length:int = 1;
    public function TypeError(message:* = "", id:* = 0);
    static init;
}

[native(cls="URIErrorClass", instance="URIErrorObject", methods="auto")]
public dynamic class URIError extends Error {
    public static const length:int = 1;
    public function URIError(message:* = "", id:* = 0);
    static init;
}

[native(cls="VerifyErrorClass", instance="VerifyErrorObject", methods="auto")]
public dynamic class VerifyError extends Error {
    public static const length:int = 1;
    public function VerifyError(message:* = "", id:* = 0);
    static init;
}

[native(cls="UninitializedErrorClass", instance="UninitializedErrorObject", methods="auto")]
public dynamic class UninitializedError extends Error {
    public static const length:int = 1;
    public function UninitializedError(message:* = "", id:* = 0);
    static init;
}

[native(cls="ArgumentErrorClass", instance="ArgumentErrorObject", methods="auto")]
public dynamic class ArgumentError extends Error {
    public static const length:int = 1;
    public function ArgumentError(message:* = "", id:* = 0);
    static init;
}

package glimt.errors {
    public dynamic class IOError extends Error {
        public function IOError(message:String = "", id:int = 0);
        static init;
    }

    public dynamic class MemoryError extends Error {
        public function MemoryError(message:String = "", id:int = 0);
        static init;
    }

    public dynamic class IllegalOperationError extends Error {
        public function IllegalOperationError(message:String = "", id:int = 0);
        static init;
    }

    public dynamic class EOFError extends IOError {
        public function EOFError(message:String = "", id:int = 0);
        static init;
    }

}
