// The program of a background worker's movie: it answers on the channel its parent left in
// its shared properties, and traces, also its application's id.
script init asm {
    getlocal0
    pushscope
    getlex glimt.system.Worker
    getproperty current
    pushstring "toMain"
    callproperty getSharedProperty, 1
    getlex glimt.system.Worker
    getproperty current
    getproperty isPrimordial
    callpropvoid send, 1
    findpropstrict trace
    pushstring "worker traced"
    callpropvoid trace, 1
    findpropstrict trace
    pushstring "application"
    getlex glimt.desktop.NativeApplication
    getproperty nativeApplication
    getproperty applicationID
    callpropvoid trace, 2
    returnvoid
}
