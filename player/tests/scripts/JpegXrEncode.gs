// The program of the JPEG XR encoding movie: its script initializer draws bitmaps with Perlin
// noise, encodes them with JPEGXREncoderOptions of several quantizations, colour spaces and
// trimmed flexbits, and traces for each the case's name, the bitmap's pixels (getPixels) and
// the encoded file, both as hexadecimal text.
package glimt.jxrencode {
    // The bytes of a byte array from its start as hexadecimal text, two digits a byte.
    public function hex(bytes:*):* asm {
        findpropstrict Array
        constructprop Array, 0
        setlocal2
        getlocal1
        pushbyte 0
        setproperty position
    next:
        label
        getlocal1
        getproperty bytesAvailable
        pushbyte 1
        iflt done
        getlocal2
        getlocal1
        callproperty readUnsignedByte, 0
        pushshort 256
        add
        pushbyte 16
        callproperty toString, 1
        pushbyte 1
        callproperty substr, 1
        callpropvoid push, 1
        jump next
    done:
        getlocal2
        pushstring ""
        callproperty join, 1
        returnvalue
    }

    // A 45 x 29 bitmap, transparent or not, whose red, green and blue are fractal Perlin noise.
    public function picture(transparent:*):* asm {
        findpropstrict glimt.display.BitmapData
        pushbyte 45
        pushbyte 29
        getlocal1
        pushdouble 4278190080
        constructprop glimt.display.BitmapData, 4
        setlocal2
        getlocal2
        pushdouble 14
        pushdouble 9
        pushbyte 3
        pushbyte 7
        pushfalse
        pushtrue
        pushbyte 7
        callpropvoid perlinNoise, 7
        getlocal2
        returnvalue
    }

    // Traces the case's name, the bitmap's pixels and the bitmap encoded with the options.
    public function encodeOne(name:*, bitmap:*, quantization:*, colorSpace:*, trimFlexBits:*):* asm {
        findpropstrict trace
        getlocal1
        findpropstrict glimt.jxrencode.hex
        getlocal2
        getlocal2
        getproperty rect
        callproperty getPixels, 1
        callproperty glimt.jxrencode.hex, 1
        findpropstrict glimt.jxrencode.hex
        getlocal2
        getlocal2
        getproperty rect
        findpropstrict glimt.display.JPEGXREncoderOptions
        getlocal3
        getlocal 4
        getlocal 5
        constructprop glimt.display.JPEGXREncoderOptions, 3
        callproperty encode, 2
        callproperty glimt.jxrencode.hex, 1
        callpropvoid trace, 3
        returnvoid
    }

    public function run():* asm {
        findpropstrict glimt.jxrencode.picture
        pushfalse
        callproperty glimt.jxrencode.picture, 1
        setlocal1
        findpropstrict glimt.jxrencode.picture
        pushtrue
        callproperty glimt.jxrencode.picture, 1
        setlocal2
        findpropstrict glimt.jxrencode.encodeOne
        pushstring "q0"
        getlocal1
        pushbyte 0
        pushstring "auto"
        pushbyte 0
        callpropvoid glimt.jxrencode.encodeOne, 5
        findpropstrict glimt.jxrencode.encodeOne
        pushstring "q0_trim8"
        getlocal1
        pushbyte 0
        pushstring "4:4:4"
        pushbyte 8
        callpropvoid glimt.jxrencode.encodeOne, 5
        findpropstrict glimt.jxrencode.encodeOne
        pushstring "q40"
        getlocal1
        pushbyte 40
        pushstring "auto"
        pushbyte 0
        callpropvoid glimt.jxrencode.encodeOne, 5
        findpropstrict glimt.jxrencode.encodeOne
        pushstring "q40_trim8_422"
        getlocal1
        pushbyte 40
        pushstring "4:2:2"
        pushbyte 8
        callpropvoid glimt.jxrencode.encodeOne, 5
        findpropstrict glimt.jxrencode.encodeOne
        pushstring "q40_420"
        getlocal1
        pushbyte 40
        pushstring "4:2:0"
        pushbyte 0
        callpropvoid glimt.jxrencode.encodeOne, 5
        findpropstrict glimt.jxrencode.encodeOne
        pushstring "q0_transparent_trim8"
        getlocal2
        pushbyte 0
        pushstring "4:4:4"
        pushbyte 8
        callpropvoid glimt.jxrencode.encodeOne, 5
        returnvoid
    }
}

script init asm {
    getlocal0
    pushscope
    findpropstrict glimt.jxrencode.run
    callpropvoid glimt.jxrencode.run, 0
    returnvoid
}
