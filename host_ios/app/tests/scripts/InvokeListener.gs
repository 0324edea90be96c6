// The program of the invoke test movie: its script initializer listens for "invoke" on the
// native application object, traces its identity and descriptor, and each invoke event's
// reason and arguments; an argument "exit" makes it exit with code 7, an argument "network"
// listens for the system's network changes and exits with code 6 at the first, an argument
// "web" opens a stage web view and traces its error events; an argument "page" opens one on
// the last argument's URL and traces its location events and completion with the view's location and
// title and the colour of a pixel of the page drawn into a bitmap, exiting at the completion.
package glimt.invoketest {
    public var view:*;

    public function onWebError(event:*):* asm {
        findpropstrict trace
        pushstring "web error"
        getlocal1
        getproperty errorID
        getlocal1
        getproperty text
        callpropvoid trace, 3
        returnvoid
    }

    public function onWebLocation(event:*):* asm {
        findpropstrict trace
        pushstring "web"
        getlocal1
        getproperty type
        getlocal1
        getproperty location
        callpropvoid trace, 3
        returnvoid
    }

    public function onWebComplete(event:*):* asm {
        findpropstrict trace
        pushstring "web complete"
        getlex glimt.invoketest.view
        getproperty location
        getlex glimt.invoketest.view
        getproperty title
        callpropvoid trace, 3
        findpropstrict glimt.display.BitmapData
        pushbyte 32
        pushbyte 24
        pushfalse
        constructprop glimt.display.BitmapData, 3
        setlocal2
        getlex glimt.invoketest.view
        getlocal2
        callpropvoid drawViewPortToBitmapData, 1
        findpropstrict trace
        pushstring "web pixel"
        getlocal2
        pushbyte 16
        pushbyte 12
        callproperty getPixel32, 2
        callpropvoid trace, 2
        getlex glimt.desktop.NativeApplication
        getproperty nativeApplication
        pushbyte 0
        callpropvoid exit, 1
        returnvoid
    }

    // The system's network changed: traced, and the run ends with code 6.
    public function onNetworkChange(event:*):* asm {
        findpropstrict trace
        pushstring "network changed"
        getlocal1
        getproperty type
        callpropvoid trace, 2
        getlex glimt.desktop.NativeApplication
        getproperty nativeApplication
        pushbyte 6
        callpropvoid exit, 1
        returnvoid
    }

    public function onInvoke(event:*):* asm {
        findpropstrict trace
        pushstring "invoke"
        getlocal1
        getproperty reason
        getlocal1
        getproperty arguments
        callpropvoid trace, 3
        getlocal1
        getproperty arguments
        pushstring "page"
        callproperty indexOf, 1
        pushbyte 0
        ifge page
        getlocal1
        getproperty arguments
        pushstring "web"
        callproperty indexOf, 1
        pushbyte 0
        ifge web
        getlocal1
        getproperty arguments
        pushstring "exit"
        callproperty indexOf, 1
        pushbyte 0
        ifge exiting
        getlocal1
        getproperty arguments
        pushstring "network"
        callproperty indexOf, 1
        pushbyte 0
        ifge network
        returnvoid
    network:
        getlex glimt.desktop.NativeApplication
        getproperty nativeApplication
        pushstring "networkChange"
        getlex glimt.invoketest.onNetworkChange
        callpropvoid addEventListener, 2
        findpropstrict trace
        pushstring "network listening"
        callpropvoid trace, 1
        returnvoid
    exiting:
        getlex glimt.desktop.NativeApplication
        getproperty nativeApplication
        pushbyte 7
        callpropvoid exit, 1
        returnvoid
    web:
        findproperty glimt.invoketest.view
        findpropstrict glimt.media.StageWebView
        constructprop glimt.media.StageWebView, 0
        setproperty glimt.invoketest.view
        getlex glimt.invoketest.view
        pushstring "error"
        getlex glimt.invoketest.onWebError
        callpropvoid addEventListener, 2
        getlex glimt.invoketest.view
        pushstring "tel:5551234"
        callpropvoid loadURL, 1
        getlex glimt.invoketest.view
        pushstring "https://example.org/"
        callpropvoid loadURL, 1
        returnvoid
    page:
        findproperty glimt.invoketest.view
        findpropstrict glimt.media.StageWebView
        constructprop glimt.media.StageWebView, 0
        setproperty glimt.invoketest.view
        getlex glimt.invoketest.view
        pushstring "error"
        getlex glimt.invoketest.onWebError
        callpropvoid addEventListener, 2
        getlex glimt.invoketest.view
        pushstring "locationChanging"
        getlex glimt.invoketest.onWebLocation
        callpropvoid addEventListener, 2
        getlex glimt.invoketest.view
        pushstring "locationChange"
        getlex glimt.invoketest.onWebLocation
        callpropvoid addEventListener, 2
        getlex glimt.invoketest.view
        pushstring "complete"
        getlex glimt.invoketest.onWebComplete
        callpropvoid addEventListener, 2
        getlex glimt.invoketest.view
        findpropstrict glimt.geom.Rectangle
        pushbyte 0
        pushbyte 0
        pushbyte 32
        pushbyte 24
        constructprop glimt.geom.Rectangle, 4
        setproperty viewPort
        getlex glimt.invoketest.view
        getlocal1
        getproperty arguments
        callproperty pop, 0
        callpropvoid loadURL, 1
        returnvoid
    }
}

script init asm {
    getlocal0
    pushscope
    getlex glimt.desktop.NativeApplication
    getproperty nativeApplication
    pushstring "invoke"
    getlex glimt.invoketest.onInvoke
    callpropvoid addEventListener, 2
    findpropstrict trace
    pushstring "listening"
    getlex glimt.desktop.NativeApplication
    getproperty nativeApplication
    getproperty applicationID
    getlex glimt.desktop.NativeApplication
    getproperty nativeApplication
    getproperty applicationDescriptor
    callpropvoid trace, 3
    returnvoid
}
