// The program of the textured-quad movie, written as a movie's author would: its main timeline's
// first frame asks the stage's first Stage3D for a context; once it is made, the program uploads
// a quad, a shader program pair and a 2 x 2 texture made from a bitmap, draws the quad over a
// 32 x 32 back buffer, reads it back into a bitmap with drawToBitmapData, encodes that bitmap as
// PNG and traces "png" with the file in hexadecimal. A refused request traces "error" and its id.
package glimt.quad3d {
    import glimt.display.MovieClip;

    public class Main extends MovieClip {
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 0
            getlocal0
            getproperty onFirstFrame
            callpropvoid addFrameScript, 2
            returnvoid
        }

        public function onFirstFrame():* asm {
            getlocal0
            getproperty stage
            getproperty stage3Ds
            pushbyte 0
            getproperty [public]::[]
            setlocal1
            getlocal1
            pushstring "context3DCreate"
            getlex glimt.quad3d.onContext
            callpropvoid addEventListener, 2
            getlocal1
            pushstring "error"
            getlex glimt.quad3d.onError
            callpropvoid addEventListener, 2
            getlocal1
            callpropvoid requestContext3D, 0
            findpropstrict trace
            pushstring "requested"
            callpropvoid trace, 1
            returnvoid
        }
    }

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

    // A little-endian byte array (as programs must be) of the bytes that hexadecimal text spells,
    // two digits a byte.
    public function fromHex(text:*):* asm {
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setlocal2
        getlocal2
        pushstring "littleEndian"
        setproperty endian
        pushbyte 0
        setlocal3
    next:
        label
        getlocal3
        getlocal1
        getproperty length
        ifge done
        getlocal2
        findpropstrict parseInt
        getlocal1
        getlocal3
        pushbyte 2
        callproperty substr, 2
        pushbyte 16
        callproperty parseInt, 2
        callpropvoid writeByte, 1
        getlocal3
        increment_i
        increment_i
        setlocal3
        jump next
    done:
        getlocal2
        returnvalue
    }

    public function onError(event:*):* asm {
        findpropstrict trace
        pushstring "error"
        getlocal1
        getproperty errorID
        callpropvoid trace, 2
        returnvoid
    }

    // Locals: 2 the context, 3 the vertices, 4 the indices, 5 the program, 6 the texels' bitmap,
    // 7 the texture, 8 the bitmap read back.
    public function onContext(event:*):* asm {
        getlocal1
        getproperty target
        getproperty context3D
        setlocal2
        getlocal2
        pushtrue
        setproperty enableErrorChecking
        getlocal2
        pushbyte 32
        pushbyte 32
        pushbyte 0
        pushfalse
        callpropvoid configureBackBuffer, 4
        // Four corners: x, y and the texture coordinates u, v (the top left corner samples 0, 0).
        getlocal2
        pushbyte 4
        pushbyte 4
        callproperty createVertexBuffer, 2
        setlocal3
        getlocal3
        findpropstrict glimt.quad3d.fromHex
        pushstring "000080bf0000803f00000000000000000000803f0000803f0000803f00000000000080bf000080bf000000000000803f0000803f000080bf0000803f0000803f"
        callproperty glimt.quad3d.fromHex, 1
        pushbyte 0
        pushbyte 0
        pushbyte 4
        callpropvoid uploadFromByteArray, 4
        getlocal2
        pushbyte 6
        callproperty createIndexBuffer, 1
        setlocal 4
        getlocal 4
        findpropstrict glimt.quad3d.fromHex
        pushstring "000001000200010003000200"
        callproperty glimt.quad3d.fromHex, 1
        pushbyte 0
        pushbyte 0
        pushbyte 6
        callpropvoid uploadFromByteArray, 4
        // mov op, va0 / mov v0, va1; tex ft0, v0, fs0 <2d, nearest, mipnone, clamp> / mov oc, ft0.
        getlocal2
        callproperty createProgram, 0
        setlocal 5
        getlocal 5
        findpropstrict glimt.quad3d.fromHex
        pushstring "a001000000a1000000000000000f03000000e40000000000000000000000000000000000000f04010000e4000000000000000000000000"
        callproperty glimt.quad3d.fromHex, 1
        findpropstrict glimt.quad3d.fromHex
        pushstring "a001000000a1012800000000000f02000000e40400000000000000050000000000000000000f03000000e4020000000000000000000000"
        callproperty glimt.quad3d.fromHex, 1
        callpropvoid upload, 2
        // The texels: red and green on the first row, blue and a grey below.
        findpropstrict glimt.display.BitmapData
        pushbyte 2
        pushbyte 2
        pushfalse
        pushdouble 4278190080
        constructprop glimt.display.BitmapData, 4
        setlocal 6
        getlocal 6
        pushbyte 0
        pushbyte 0
        pushdouble 4294901760
        callpropvoid setPixel32, 3
        getlocal 6
        pushbyte 1
        pushbyte 0
        pushdouble 4278255360
        callpropvoid setPixel32, 3
        getlocal 6
        pushbyte 0
        pushbyte 1
        pushdouble 4278190335
        callpropvoid setPixel32, 3
        getlocal 6
        pushbyte 1
        pushbyte 1
        pushdouble 4286611584
        callpropvoid setPixel32, 3
        getlocal2
        pushbyte 2
        pushbyte 2
        pushstring "bgra"
        pushfalse
        callproperty createTexture, 4
        setlocal 7
        getlocal 7
        getlocal 6
        callpropvoid uploadFromBitmapData, 1
        getlocal2
        callpropvoid clear, 0
        getlocal2
        getlocal 5
        callpropvoid setProgram, 1
        getlocal2
        pushbyte 0
        getlocal3
        pushbyte 0
        pushstring "float2"
        callpropvoid setVertexBufferAt, 4
        getlocal2
        pushbyte 1
        getlocal3
        pushbyte 2
        pushstring "float2"
        callpropvoid setVertexBufferAt, 4
        getlocal2
        pushbyte 0
        getlocal 7
        callpropvoid setTextureAt, 2
        getlocal2
        getlocal 4
        callpropvoid drawTriangles, 1
        findpropstrict glimt.display.BitmapData
        pushbyte 32
        pushbyte 32
        pushfalse
        pushbyte 0
        constructprop glimt.display.BitmapData, 4
        setlocal 8
        getlocal2
        getlocal 8
        callpropvoid drawToBitmapData, 1
        getlocal2
        callpropvoid present, 0
        findpropstrict trace
        pushstring "png"
        findpropstrict glimt.quad3d.hex
        getlocal 8
        getlocal 8
        getproperty rect
        findpropstrict glimt.display.PNGEncoderOptions
        constructprop glimt.display.PNGEncoderOptions, 0
        callproperty encode, 2
        callproperty glimt.quad3d.hex, 1
        callpropvoid trace, 2
        returnvoid
    }
}
