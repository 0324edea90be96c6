// The program of the storage movie: its script initializer finds the "state" store, traces the
// count it holds (undefined on the first run), adds one, flushes and traces the answer and the
// size, and traces whether a second getLocal gives the same object. Then it starts an
// interval of 100 ms, a timeout of 50 ms and a timeout of 70 ms that it clears at once, all
// calling trace, and traces their ids. Last, a store in AMF0 traces what it held and flushes
// a list; a store without properties flushes without a file; a cleared store loses its file.
script init asm {
    .locals 2
    getlocal0
    pushscope
    getlex glimt.net.SharedObject
    pushstring "state"
    callproperty getLocal, 1
    setlocal1
    findpropstrict trace
    pushstring "count"
    getlocal1
    getproperty data
    getproperty count
    callpropvoid trace, 2
    getlocal1
    getproperty data
    getlocal1
    getproperty data
    getproperty count
    convert_i
    increment_i
    setproperty count
    findpropstrict trace
    pushstring "flush"
    getlocal1
    callproperty flush, 0
    getlocal1
    getproperty size
    callpropvoid trace, 3
    findpropstrict trace
    pushstring "same"
    getlex glimt.net.SharedObject
    pushstring "state"
    callproperty getLocal, 1
    getlocal1
    strictequals
    callpropvoid trace, 2

    findpropstrict trace
    pushstring "ids"
    findpropstrict glimt.utils.setInterval
    getlex trace
    pushbyte 100
    pushstring "every"
    callproperty glimt.utils.setInterval, 3
    findpropstrict glimt.utils.setTimeout
    getlex trace
    pushbyte 50
    pushstring "once"
    callproperty glimt.utils.setTimeout, 3
    findpropstrict glimt.utils.setTimeout
    getlex trace
    pushbyte 70
    pushstring "cleared"
    callproperty glimt.utils.setTimeout, 3
    callpropvoid trace, 4
    findpropstrict glimt.utils.clearTimeout
    pushbyte 3
    callpropvoid glimt.utils.clearTimeout, 1

    getlex glimt.net.SharedObject
    pushstring "amf0"
    callproperty getLocal, 1
    setlocal1
    getlocal1
    pushbyte 0
    setproperty objectEncoding
    findpropstrict trace
    pushstring "amf0"
    getlocal1
    getproperty data
    getproperty list
    getlocal1
    getproperty objectEncoding
    callpropvoid trace, 3
    getlocal1
    getproperty data
    pushbyte 1
    pushstring "two"
    pushtrue
    newarray 3
    setproperty list
    findpropstrict trace
    pushstring "amf0 flush"
    getlocal1
    callproperty flush, 0
    getlocal1
    getproperty size
    callpropvoid trace, 3

    findpropstrict trace
    pushstring "empty"
    getlex glimt.net.SharedObject
    pushstring "empty"
    callproperty getLocal, 1
    callproperty flush, 0
    callpropvoid trace, 2
    getlex glimt.net.SharedObject
    pushstring "gone"
    callproperty getLocal, 1
    setlocal1
    getlocal1
    getproperty data
    pushbyte 1
    setproperty x
    getlocal1
    callproperty flush, 0
    pop
    getlocal1
    callpropvoid clear, 0
    findpropstrict trace
    pushstring "gone"
    getlocal1
    getproperty size
    callpropvoid trace, 2
    returnvoid
}
