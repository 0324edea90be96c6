// The player benchmark's program: a thousand sprites, each with an enterFrame listener that counts.
package glimt.bench {
    public var count:int = 0;

    public function countFrame(event:*):* asm {
        findproperty glimt.bench.count
        getlex glimt.bench.count
        increment_i
        setproperty glimt.bench.count
        returnvoid
    }

    public function listenThousand():* asm {
        pushbyte 0
        setlocal1
    loop:
        label
        getlocal1
        pushshort 1000
        ifge done
        findpropstrict glimt.display.Sprite
        constructprop glimt.display.Sprite, 0
        pushstring "enterFrame"
        getlex glimt.bench.countFrame
        callpropvoid addEventListener, 2
        inclocal_i 1
        jump loop
    done:
        getlex glimt.bench.count
        returnvalue
    }

    public function counted():* asm {
        getlex glimt.bench.count
        returnvalue
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
