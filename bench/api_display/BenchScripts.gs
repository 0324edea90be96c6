// The dispatch benchmark's program: one sprite with a thousand listeners that count, and a
// loop of pixel writes and reads on a bitmap.
package {
    public var count:int = 0;
    public var target:*;

    closure function countEvent(event:*):* asm {
        findproperty count
        getlex count
        increment_i
        setproperty count
        returnvoid
    }

    // A sprite with a thousand distinct listeners of "ping".
    public function listenThousand():* asm {
        findproperty target
        findpropstrict glimt.display.Sprite
        constructprop glimt.display.Sprite, 0
        setproperty target
        pushbyte 0
        setlocal1
    loop:
        label
        getlocal1
        pushshort 1000
        ifge done
        getlex target
        pushstring "ping"
        newfunction #0  // countEvent
        callpropvoid addEventListener, 2
        inclocal_i 1
        jump loop
    done:
        returnvoid
    }

    // One dispatch of a new event to the sprite.
    public function dispatchOnce():* asm {
        getlex target
        findpropstrict glimt.events.Event
        pushstring "ping"
        constructprop glimt.events.Event, 1
        callpropvoid dispatchEvent, 1
        returnvoid
    }

    // 10,000 pairs of setPixel32 and getPixel32 on an opaque 100 x 100 bitmap; answers the last read.
    public function pixelLoop():* asm {
        findpropstrict glimt.display.BitmapData
        pushbyte 100
        pushbyte 100
        pushfalse
        constructprop glimt.display.BitmapData, 3
        setlocal2
        pushbyte 0
        setlocal1
        pushbyte 0
        setlocal3
    loop:
        label
        getlocal1
        pushshort 10000
        ifge done
        getlocal2
        getlocal1
        pushbyte 100
        modulo
        getlocal1
        pushbyte 100
        divide
        convert_i
        getlocal1
        callpropvoid setPixel32, 3
        getlocal2
        getlocal1
        pushbyte 100
        modulo
        getlocal1
        pushbyte 100
        divide
        convert_i
        callproperty getPixel32, 2
        setlocal3
        inclocal_i 1
        jump loop
    done:
        getlocal3
        returnvalue
    }

    public function counted():* asm {
        getlex count
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
