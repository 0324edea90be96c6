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
}

script init asm {
    getlocal0
    pushscope
    returnvoid
}
