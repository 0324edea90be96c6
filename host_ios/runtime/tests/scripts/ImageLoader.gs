// The program of an application movie that loads images with Loaders and traces "complete"
// with the content's size and URL, or the I/O error's text.
package glimt.imageloader {
    public var loader:* = null;

    public function onComplete(event:*):* asm {
        findpropstrict trace
        pushstring "complete"
        getlocal1
        getproperty target
        getproperty content
        getproperty width
        getlocal1
        getproperty target
        getproperty content
        getproperty height
        getlocal1
        getproperty target
        getproperty url
        callpropvoid trace, 4
        returnvoid
    }

    public function onIOError(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty text
        callpropvoid trace, 2
        returnvoid
    }

    public function start(url:*):* asm {
        findproperty glimt.imageloader.loader
        findpropstrict glimt.display.Loader
        constructprop glimt.display.Loader, 0
        setproperty glimt.imageloader.loader
        getlex glimt.imageloader.loader
        getproperty contentLoaderInfo
        setlocal2
        getlocal2
        pushstring "complete"
        getlex glimt.imageloader.onComplete
        callpropvoid addEventListener, 2
        getlocal2
        pushstring "ioError"
        getlex glimt.imageloader.onIOError
        callpropvoid addEventListener, 2
        getlex glimt.imageloader.loader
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
    findpropstrict glimt.imageloader.start
    pushstring "app:/red.png"
    callpropvoid glimt.imageloader.start, 1
    findpropstrict glimt.imageloader.start
    pushstring "app:/../outside.png"
    callpropvoid glimt.imageloader.start, 1
    findpropstrict glimt.imageloader.start
    pushstring "app-storage:/stored.png"
    callpropvoid glimt.imageloader.start, 1
    findpropstrict glimt.imageloader.start
    pushstring "images/red.png"
    callpropvoid glimt.imageloader.start, 1
    findpropstrict glimt.imageloader.start
    pushstring "app:/refused.png"
    callpropvoid glimt.imageloader.start, 1
    returnvoid
}
