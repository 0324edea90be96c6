// The program of a background worker's movie: it answers on the channel its parent left in
// its shared properties, and traces, also its application's id and what the album (the main
// player's) answers a worker: unsupported, denied, and a CameraRoll refused with its error.
script init asm {
    .catch madeStart, madeEnd, refused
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
    findpropstrict trace
    pushstring "camera roll"
    getlex glimt.media.CameraRoll
    getproperty supportsAddBitmapData
    getlex glimt.media.CameraRoll
    getproperty permissionStatus
    callpropvoid trace, 3
madeStart:
    findpropstrict glimt.media.CameraRoll
    constructprop glimt.media.CameraRoll, 0
    pop
madeEnd:
    findpropstrict trace
    pushstring "camera roll made"
    callpropvoid trace, 1
    returnvoid
refused:
    getproperty errorID
    setlocal1
    getlocal0
    pushscope
    findpropstrict trace
    pushstring "camera roll refused"
    getlocal1
    callpropvoid trace, 2
    returnvoid
}
