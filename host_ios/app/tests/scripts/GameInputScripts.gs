// Programs of the game input tests: a GameInput object listening for devices, a device's
// controls and their "change" events, and the errors of the device's sampling.
package glimt.gameinputtests {
    public var input:* = null;
    public var device:* = null;
    public var control:* = null;

    public function listen():* asm {
        findpropstrict trace
        getlex glimt.ui.GameInput
        getproperty isSupported
        getlex glimt.ui.GameInput
        getproperty numDevices
        callpropvoid trace, 2
        findproperty glimt.gameinputtests.input
        findpropstrict glimt.ui.GameInput
        constructprop glimt.ui.GameInput, 0
        setproperty glimt.gameinputtests.input
        getlex glimt.gameinputtests.input
        pushstring "deviceAdded"
        getlex glimt.gameinputtests.onDevice
        callpropvoid addEventListener, 2
        getlex glimt.gameinputtests.input
        pushstring "deviceRemoved"
        getlex glimt.gameinputtests.onDevice
        callpropvoid addEventListener, 2
        returnvoid
    }

    public function onDevice(event:*):* asm {
        findproperty glimt.gameinputtests.device
        getlocal1
        getproperty device
        setproperty glimt.gameinputtests.device
        findpropstrict trace
        getlocal1
        getproperty type
        getlocal1
        getproperty device
        getproperty name
        getlocal1
        getproperty device
        getproperty numControls
        getlex glimt.ui.GameInput
        getproperty numDevices
        callpropvoid trace, 4
        returnvoid
    }

    // Enables the device and listens to its A button; the same index gives the same object.
    public function watch():* asm {
        getlex glimt.gameinputtests.device
        pushtrue
        setproperty enabled
        findproperty glimt.gameinputtests.control
        getlex glimt.gameinputtests.device
        pushbyte 5
        callproperty getControlAt, 1
        setproperty glimt.gameinputtests.control
        getlex glimt.gameinputtests.control
        pushstring "change"
        getlex glimt.gameinputtests.onChange
        callpropvoid addEventListener, 2
        findpropstrict trace
        getlex glimt.gameinputtests.control
        getproperty id
        getlex glimt.gameinputtests.control
        getproperty minValue
        getlex glimt.gameinputtests.control
        getproperty maxValue
        getlex glimt.gameinputtests.control
        getlex glimt.gameinputtests.device
        pushbyte 5
        callproperty getControlAt, 1
        strictequals
        getlex glimt.gameinputtests.control
        getproperty device
        getlex glimt.gameinputtests.device
        strictequals
        getlex glimt.ui.GameInput
        pushbyte 0
        callproperty getDeviceAt, 1
        getlex glimt.gameinputtests.device
        strictequals
        callpropvoid trace, 6
        returnvoid
    }

    public function onChange(event:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty type
        getlex glimt.gameinputtests.control
        getproperty value
        callpropvoid trace, 2
        returnvoid
    }

    public function afterRemoval():* asm {
        findpropstrict trace
        getlex glimt.gameinputtests.device
        getproperty numControls
        getlex glimt.gameinputtests.device
        getproperty id
        getlex glimt.gameinputtests.control
        getproperty value
        callpropvoid trace, 3
        returnvoid
    }

    public function deviceAtMinusOne():* asm {
        getlex glimt.ui.GameInput
        pushbyte -1
        callproperty getDeviceAt, 1
        returnvalue
    }

    public function controlBeyondTheLast():* asm {
        getlex glimt.gameinputtests.device
        pushbyte 17
        callproperty getControlAt, 1
        returnvalue
    }

    public function noSamples():* asm {
        getlex glimt.gameinputtests.device
        pushbyte 0
        pushnull
        callpropvoid startCachingSamples, 2
        returnvoid
    }

    public function disabledValue():* asm {
        getlex glimt.gameinputtests.device
        pushfalse
        setproperty enabled
        getlex glimt.gameinputtests.control
        getproperty value
        returnvalue
    }

    public function noData():* asm {
        getlex glimt.gameinputtests.device
        pushnull
        callproperty getCachedSamples, 1
        returnvalue
    }

    // A Vector.<String> of the ids given as arguments.
    public function ids(...names):* asm {
        getlex package("__GS3__.vec")::Vector
        getlex String
        applytype 1
        construct 0
        setlocal2
        pushbyte 0
        setlocal3
    next:
        label
        getlocal3
        getlocal1
        getproperty length
        ifge done
        getlocal2
        getlocal1
        getlocal3
        getproperty [public]::[]
        callpropvoid push, 1
        getlocal3
        increment_i
        setlocal3
        jump next
    done:
        getlocal2
        returnvalue
    }

    // A cache of three samples of the A button, taken each frame.
    public function cacheSamples():* asm {
        getlex glimt.gameinputtests.device
        pushbyte 3
        findpropstrict glimt.gameinputtests.ids
        pushstring "Button A"
        callproperty glimt.gameinputtests.ids, 1
        callpropvoid startCachingSamples, 2
        returnvoid
    }

    // The rows read, the bytes and where the position was left, and the values (doubles in
    // this machine's order).
    public function readSamples():* asm {
        findpropstrict glimt.utils.ByteArray
        constructprop glimt.utils.ByteArray, 0
        setlocal1
        getlocal1
        pushstring "littleEndian"
        setproperty endian
        findpropstrict trace
        getlex glimt.gameinputtests.device
        getlocal1
        callproperty getCachedSamples, 1
        getlocal1
        getproperty length
        getlocal1
        getproperty position
        callpropvoid trace, 3
    values:
        label
        getlocal1
        getproperty bytesAvailable
        pushbyte 8
        iflt done
        findpropstrict trace
        getlocal1
        callproperty readDouble, 0
        callpropvoid trace, 1
        jump values
    done:
        returnvoid
    }

    // Four controls take at most 1000 samples.
    public function samplesLimit():* asm {
        findpropstrict glimt.gameinputtests.ids
        pushstring "Button A"
        pushstring "Button B"
        pushstring "Button X"
        pushstring "Button Y"
        callproperty glimt.gameinputtests.ids, 4
        setlocal1
        getlex glimt.gameinputtests.device
        pushshort 1000
        getlocal1
        callpropvoid startCachingSamples, 2
        findpropstrict trace
        pushstring "accepted"
        callpropvoid trace, 1
        getlex glimt.gameinputtests.device
        pushshort 1001
        getlocal1
        callpropvoid startCachingSamples, 2
        returnvoid
    }
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
