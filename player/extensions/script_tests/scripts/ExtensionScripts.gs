// Programs of the extension context tests: a context of the test extension ("test"), its
// functions called with values both ways, the errors calls end in, status events, disposal.
package glimt.extensiontests {
    public var context:* = null;
    public var pixels:* = null;

    public function create():* asm {
        findproperty glimt.extensiontests.context
        getlex glimt.external.ExtensionContext
        pushstring "test"
        pushstring "main"
        callproperty createExtensionContext, 2
        setproperty glimt.extensiontests.context
        getlex glimt.extensiontests.context
        pushstring "status"
        getlex glimt.extensiontests.onStatus
        callpropvoid addEventListener, 2
        findpropstrict trace
        getlex glimt.extensiontests.context
        pushnull
        equals
        callpropvoid trace, 1
        returnvoid
    }

    public function onStatus(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty code
        getlocal1
        getproperty level
        callpropvoid trace, 3
        returnvoid
    }

    // An extension nobody registered: null.
    public function missing():* asm {
        findpropstrict trace
        getlex glimt.external.ExtensionContext
        pushstring "com.example.none"
        pushnull
        callproperty createExtensionContext, 2
        callpropvoid trace, 1
        returnvoid
    }

    public function nullIdentifier():* asm {
        getlex glimt.external.ExtensionContext
        pushnull
        pushnull
        callproperty createExtensionContext, 2
        returnvalue
    }

    // Integers, strings, numbers back, the first of a name registered twice, an object's property.
    public function values():* asm {
        findpropstrict trace
        getlex glimt.extensiontests.context
        pushstring "add"
        pushbyte 2
        pushbyte 40
        callproperty call, 3
        getlex glimt.extensiontests.context
        pushstring "echo"
        pushstring "héllo"
        callproperty call, 2
        getlex glimt.extensiontests.context
        pushstring "twice"
        callproperty call, 1
        getlex glimt.extensiontests.context
        pushstring "property"
        pushstring "name"
        pushstring "pt"
        newobject 1
        callproperty call, 2
        getlex glimt.extensiontests.context
        pushstring "add"
        pushbyte 1
        callproperty call, 2
        callpropvoid trace, 5
        returnvoid
    }

    // Native code fills a bitmap's pixels and sums a byte array's bytes.
    public function pixelsAndBytes():* asm {
        findproperty glimt.extensiontests.pixels
        findpropstrict glimt.display.BitmapData
        pushbyte 3
        pushbyte 2
        pushtrue
        pushbyte 0
        constructprop glimt.display.BitmapData, 4
        setproperty glimt.extensiontests.pixels
        getlex glimt.extensiontests.context
        pushstring "fill"
        getlex glimt.extensiontests.pixels
        callpropvoid call, 2
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setlocal1
        getlocal1
        pushbyte 7
        callpropvoid writeByte, 1
        getlocal1
        pushbyte 8
        callpropvoid writeByte, 1
        getlocal1
        pushbyte 9
        callpropvoid writeByte, 1
        findpropstrict trace
        getlex glimt.extensiontests.pixels
        pushbyte 2
        pushbyte 1
        callproperty getPixel32, 2
        pushbyte 16
        callproperty toString, 1
        getlex glimt.extensiontests.context
        pushstring "sumBytes"
        getlocal1
        callproperty call, 2
        callpropvoid trace, 2
        returnvoid
    }

    public function scriptData():* asm {
        getlex glimt.extensiontests.context
        pushstring "kept"
        setproperty glimtScriptData
        findpropstrict trace
        getlex glimt.extensiontests.context
        getproperty glimtScriptData
        callpropvoid trace, 1
        returnvoid
    }

    public function unknownFunction():* asm {
        getlex glimt.extensiontests.context
        pushstring "nothing"
        callproperty call, 1
        returnvalue
    }

    // A bitmap left acquired: released, then the call fails.
    public function leftAcquired():* asm {
        getlex glimt.extensiontests.context
        pushstring "leak"
        getlex glimt.extensiontests.pixels
        callproperty call, 2
        returnvalue
    }

    // A handle kept from an earlier call is no longer valid.
    public function staleHandle():* asm {
        getlex glimt.extensiontests.context
        pushstring "keep"
        pushstring "a"
        pushstring "b"
        add
        callpropvoid call, 2
        getlex glimt.extensiontests.context
        pushstring "stale"
        callproperty call, 1
        returnvalue
    }

    // Native code posts a status event; it reaches the listener when the player drains its messages.
    public function postStatus():* asm {
        findpropstrict trace
        getlex glimt.extensiontests.context
        pushstring "status"
        callproperty call, 1
        callpropvoid trace, 1
        returnvoid
    }

    // Runs the test program's hook inside a call, with the arguments given.
    public function hook():* asm {
        getlex glimt.extensiontests.context
        pushstring "hook"
        pushstring "first"
        pushstring "second"
        add
        callproperty call, 2
        returnvalue
    }

    // The extension's folder: its path, and whether it exists as a folder.
    public function directory():* asm {
        getlex glimt.external.ExtensionContext
        pushstring "test"
        callproperty getExtensionDirectory, 1
        setlocal1
        findpropstrict trace
        getlocal1
        getproperty nativePath
        getlocal1
        getproperty isDirectory
        callpropvoid trace, 2
        returnvoid
    }

    public function unknownDirectory():* asm {
        getlex glimt.external.ExtensionContext
        pushstring "com.example.none"
        callproperty getExtensionDirectory, 1
        returnvalue
    }

    // A byte array left acquired stays so: this call and every later one fail.
    public function bytesLeftAcquired():* asm {
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setlocal1
        getlocal1
        pushbyte 1
        callpropvoid writeByte, 1
        getlex glimt.extensiontests.context
        pushstring "keepBytes"
        getlocal1
        callproperty call, 2
        returnvalue
    }

    public function dispose():* asm {
        getlex glimt.extensiontests.context
        callpropvoid dispose, 0
        getlex glimt.extensiontests.context
        callpropvoid dispose, 0
        returnvoid
    }

    public function callAdd():* asm {
        getlex glimt.extensiontests.context
        pushstring "add"
        pushbyte 1
        pushbyte 2
        callproperty call, 3
        returnvalue
    }

    public function dataDisposed():* asm {
        getlex glimt.extensiontests.context
        getproperty glimtScriptData
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
