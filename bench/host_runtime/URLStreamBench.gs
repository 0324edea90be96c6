// The URL stream benchmark's program: start(url) loads the URL through a URLStream and reads
// every "progress" worth of bytes with readBytes into one ByteArray; the end is traced as
// "complete <bytes read>" or "failed <event type> <text>".
package glimt.urlbench {
    public var stream:* = null;
    public var sink:* = null;
    public var total:* = 0;

    public function onProgress(event:*):* asm {
        findproperty glimt.urlbench.total
        getlex glimt.urlbench.total
        getlex glimt.urlbench.stream
        getproperty bytesAvailable
        add
        setproperty glimt.urlbench.total
        getlex glimt.urlbench.stream
        getlex glimt.urlbench.sink
        pushbyte 0
        pushbyte 0
        callpropvoid readBytes, 3
        returnvoid
    }

    public function onComplete(event:*):* asm {
        findpropstrict trace
        pushstring "complete"
        getlex glimt.urlbench.total
        callpropvoid trace, 2
        returnvoid
    }

    public function onFailure(event:*):* asm {
        findpropstrict trace
        pushstring "failed"
        getlocal1
        getproperty type
        getlocal1
        getproperty text
        callpropvoid trace, 3
        returnvoid
    }

    public function start(url:*):* asm {
        findproperty glimt.urlbench.total
        pushbyte 0
        setproperty glimt.urlbench.total
        findproperty glimt.urlbench.sink
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setproperty glimt.urlbench.sink
        findproperty glimt.urlbench.stream
        findpropstrict glimt.net.URLStream
        constructprop glimt.net.URLStream, 0
        setproperty glimt.urlbench.stream
        getlex glimt.urlbench.stream
        pushstring "progress"
        getlex glimt.urlbench.onProgress
        callpropvoid addEventListener, 2
        getlex glimt.urlbench.stream
        pushstring "complete"
        getlex glimt.urlbench.onComplete
        callpropvoid addEventListener, 2
        getlex glimt.urlbench.stream
        pushstring "ioError"
        getlex glimt.urlbench.onFailure
        callpropvoid addEventListener, 2
        getlex glimt.urlbench.stream
        pushstring "securityError"
        getlex glimt.urlbench.onFailure
        callpropvoid addEventListener, 2
        getlex glimt.urlbench.stream
        findpropstrict glimt.net.URLRequest
        getlocal1
        constructprop glimt.net.URLRequest, 1
        callpropvoid load, 1
        returnvoid
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
