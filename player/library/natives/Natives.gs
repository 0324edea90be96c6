// Package-level natives of the player: multi-byte escapes, random bytes, the debugger entry, the
// authoring-host commands and the profiler switches.
package {
    // True only for the one value with the compatibility flag that allows it.
    [native("player::libraryWatson")]
    public native function watson(value:int):Boolean;
}

package glimt.utils {
    [native("player::libraryEscapeMultiByte")]
    public native function escapeMultiByte(value:String):String;
    [native("player::libraryUnescapeMultiByte")]
    public native function unescapeMultiByte(value:String):String;
}

package glimt.crypto {
    // Up to 1024 bytes from the system's random source, in a new ByteArray. FIXME: declared as
    // ByteArray once the block's tool resolves the core library's types in native signatures.
    [native("player::libraryGenerateRandomBytes")]
    public native function generateRandomBytes(count:uint):Object;
}

package glimt.debugger {
    [native("player::libraryEnterDebugger")]
    public native function enterDebugger():void;
}

package korva.utils {
    [native("player::libraryPPExecute")]
    public native function PPExecute(name:String):String;
    [native("player::libraryPPEndCommand")]
    public native function PPEndCommand(ended:Boolean, notifyString:String):void;
}

package glimt.profiler {
    [native("player::libraryProfile")]
    public native function profile(on:Boolean):void;
    [native("player::libraryShowRedrawRegions")]
    public native function showRedrawRegions(on:Boolean, color:uint = 16711680):void;
}

package glimt.net {
    // Opens the URL in a window of the host ("_blank" by default) at the next frame's URL step.
    [native("player::libraryNavigateToURL")]
    public native function navigateToURL(request:URLRequest, window:String = null):void;

    // Sends the request through a stream of the host that reads nothing back, started at the
    // next frame's URL step.
    [native("player::librarySendToURL")]
    public native function sendToURL(request:URLRequest):void;
}
