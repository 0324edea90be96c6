// The program of the region telemetry test movie: its script initializer creates a 40 x 30
// bitmap and an 8 x 8 one, draws the second into the first and copies its pixels to (4, 6).
script init asm {
    getlocal0
    pushscope
    findpropstrict glimt.display.BitmapData
    pushbyte 40
    pushbyte 30
    constructprop glimt.display.BitmapData, 2
    setlocal1
    findpropstrict glimt.display.BitmapData
    pushbyte 8
    pushbyte 8
    pushfalse
    pushbyte 0
    constructprop glimt.display.BitmapData, 4
    setlocal2
    getlocal1
    getlocal2
    callpropvoid draw, 1
    getlocal1
    getlocal2
    findpropstrict glimt.geom.Rectangle
    pushbyte 0
    pushbyte 0
    pushbyte 8
    pushbyte 8
    constructprop glimt.geom.Rectangle, 4
    findpropstrict glimt.geom.Point
    pushbyte 4
    pushbyte 6
    constructprop glimt.geom.Point, 2
    callpropvoid copyPixels, 3
    findpropstrict trace
    pushstring "regions drawn"
    callpropvoid trace, 1
    returnvoid
}
