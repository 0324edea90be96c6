// The runner's own library, loaded beside the core library: print, and compiled methods that
// let programs call from interpreted into compiled code and back.
package {
    // Writes its arguments' strings, separated by spaces, and a newline to the standard output.
    [native("::glimtrun::print")]
    public native function print(...rest):void;
}

package glimt.runner {
    // n * n + 1, computed in compiled code.
    public function square(n:int):int;
    // Calls the method of the target with the argument and answers its result: the way back
    // from compiled code into the program. The name is public or of package glimt.programs.
    public function callMethod(target:Object, name:String, argument:*):*;
    // Like callMethod, but an exception of the call is caught in compiled code: "ok " and
    // the result's string, or "caught " and the exception's string.
    public function tryCall(target:Object, name:String, argument:*):String;
    // Throws the text, from compiled code.
    public function raise(text:String):void;
    // Nanoseconds of a monotonic clock, for programs that time their own work.
    public function nanoseconds():Number;
    // Runs a full collection: objects nothing holds are freed before it returns.
    public function collect():void;
    // The bytes of the interpreter's own stack area in use: the frames of the calls that its
    // dispatch loops run in place. A program checks with it that they are all given back.
    public function interpreterStackUse():int;

    // An error class of the library over the core's Error, made by the library's script
    // initializer as a host library makes its error classes.
    public dynamic class RunnerError extends Error {
        public function RunnerError(message:String = "", id:int = 0);
    }
}
script init;
